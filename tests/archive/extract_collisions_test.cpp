// Members that land under one name never replace each other within a run, and names the
// destination's system cannot hold are item errors with their reason: a zip made here
// holding `b.txt` and `a:b.txt` (the drive prefix dropped, one name), `README` and
// `readme`, `Dir/x` and `dir/x` (one name where the destination finds names without
// case), and `x.`, `trail ` (refused where Windows' name rule holds).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/copy_out_job.h"
#include "archive/entry_paths.h"
#include "archive/extract_job.h"
#include "archive_jobs_support.h"
#include "extract_job_support.h"
#include "made_zip.h"
#include "platform/name_case.h"
#include "support/files.h"
#include "util/name_claims.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::JobMessages;

const std::vector<std::pair<std::string, std::string>> kMembers = {
    {"b.txt", "first"},   {"a:b.txt", "second"}, {"README", "upper"}, {"readme", "lower"},
    {"Dir/x", "dir one"}, {"dir/x", "dir two"},  {"x.", "dot"},       {"trail ", "space"},
};

fs::path make_zip(const fs::path& at) { return test::make_written_zip(at, kMembers); }

// What a run must leave: the files by '/'-path with their content, and the error of each
// member left out by the member's destination name.
struct Expected {
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> errors;
};

Expected expected_for(const fs::path& dest) {
    const bool without_case = platform::folder_names_ignore_case(dest);
    const bool windows_names = kLocalPathSyntax == PathSyntax::Drive;
    Expected e;
    e.files["b.txt"] = "first";
    e.errors["b.txt"] = name_claimed_text();  // a:b.txt, after its drive prefix
    e.files["README"] = "upper";
    e.files["Dir/x"] = "dir one";
    if (without_case) {
        e.errors["readme"] = name_claimed_text();
        e.errors["dir/x"] = name_claimed_text();
    } else {
        e.files["readme"] = "lower";
        e.files["dir/x"] = "dir two";
    }
    for (const char* odd : {"x.", "trail "}) {
        if (windows_names) e.errors[odd] = *drive_system_name_refusal(odd);
        else e.files[odd] = kMembers[odd[0] == 'x' ? 6 : 7].second;
    }
    return e;
}

// The error of each message by its path below `dest` ('/'-separated), or the stored name.
std::map<std::string, std::string> errors_of(const JobMessages& m, const fs::path& dest) {
    std::map<std::string, std::string> out;
    for (const auto& e : m.errors()) {
        const fs::path rel = e.path.lexically_relative(dest);
        const bool below = !rel.empty() && *rel.begin() != "..";
        out[below ? path_utf8(fs::path(rel.generic_string<fs::path::value_type>())) : path_utf8(e.path)] = e.error;
    }
    return out;
}

std::map<std::string, std::string> files_of(const fs::path& dest) {
    std::map<std::string, std::string> out;
    for (const std::string& p : test::tree_of(dest))
        if (!p.ends_with('/')) out[p] = test::read_file(dest / path_from_utf8(p));
    return out;
}

TEST_F(ExtractJob, NoMemberReplacesAnotherAndNamesTheSystemCannotHoldAreErrors) {
    const fs::path zip = make_zip(tmp_ / "made.zip");
    const fs::path dest = tmp_ / "out";
    fs::create_directories(dest);
    const JobMessages m = extract(zip, dest);
    const Expected e = expected_for(dest);
    EXPECT_EQ(files_of(dest), e.files);
    EXPECT_EQ(errors_of(m, dest), e.errors);
    EXPECT_EQ(m.finished().files_done, e.files.size());
    EXPECT_EQ(m.finished().error_count, e.errors.size());
    EXPECT_EQ(m.finished().files_done + m.finished().error_count, kMembers.size());
}

TEST_F(ExtractJob, ACopyOutOfMembersThatAreOneNameThereKeepsTheFirst) {
    const fs::path zip = make_zip(tmp_ / "made.zip");
    const fs::path dest = tmp_ / "copied";
    fs::create_directories(dest);
    std::vector<ArchiveCopyItem> items;
    for (const char* name : {"README", "readme", "Dir/x", "dir/x"})
        items.push_back(ArchiveCopyItem{name, dest / path_from_utf8(name).make_preferred(), false});
    const JobMessages m = test::run_body(
        [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
            copy_from_archive_thread(out, control, zip, dest, items, hooks);
        },
        {}, {});
    const bool without_case = platform::folder_names_ignore_case(dest);
    std::map<std::string, std::string> files{{"README", "upper"}, {"Dir/x", "dir one"}};
    std::map<std::string, std::string> errors;
    if (without_case) errors = {{"readme", name_claimed_text()}, {"dir/x", name_claimed_text()}};
    else files.insert({{"readme", "lower"}, {"dir/x", "dir two"}});
    EXPECT_EQ(files_of(dest), files);
    EXPECT_EQ(errors_of(m, dest), errors);
    EXPECT_EQ(m.finished().files_done, files.size());
    EXPECT_EQ(m.finished().error_count, errors.size());
}

TEST(RunNameClaims, ANameIsHeldOnceClaimedByTheDestinationsRule) {
    struct Case {
        bool ignore_case;
        const char* first;
        const char* second;
        bool held;
    } cases[] = {
        {false, "README", "README", true},
        {false, "README", "readme", false},
        {true, "README", "readme", true},
        {true, "Dir/Été.txt", "dir/ÉTÉ.TXT", true},
        {true, "a/x", "b/x", false},
        {true,
         "stra\xc3\x9f"
         "e",
         "STRASSE", false},
        {true,
         "\xff"
         "A",
         "\xff"
         "a",
         false},  // not UTF-8: by its bytes
    };
    for (const Case& c : cases) {
        RunNameClaims claims(c.ignore_case);
        EXPECT_FALSE(claims.held(c.first));
        claims.claim(c.first);
        EXPECT_EQ(claims.held(c.second), c.held) << c.first << " / " << c.second << " " << c.ignore_case;
    }
}

}  // namespace
}  // namespace tf
