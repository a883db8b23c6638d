// The whole road of a zip archive: a folder compressed by the zip job, the index browsing
// shows, and the extraction job writing the members back; with names beyond ASCII, and
// again and again on threads that end after their jobs.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_read.h"
#include "archive/extract_job.h"
#include "archive/zip_create_job.h"
#include "archive_jobs_support.h"
#include "platform/thread.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"
#include "util/path_compare.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(ZipRoundTrip, AccentedAndCjkNamesComeBackAsTheyWere) {
    test::LanguageGuard english{1};
    test::TempDir tmp;
    const std::string top = "r\xC3\xA9sum\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC";  // "résumé 東京"
    const std::string file = "\xC3\x89lodie.txt";                             // "Élodie.txt"
    const std::string sub = "\xE6\x97\xA5\xE6\x9C\xAC";                       // "日本"
    const std::string deep = "\xE5\xA0\xB1\xE5\x91\x8A.txt";                  // "報告.txt"
    const fs::path folder = tmp.path() / path_from_utf8(top);
    write_file(folder / path_from_utf8(file), "\xC3\xA9t\xC3\xA9");
    write_file(folder / path_from_utf8(sub) / path_from_utf8(deep), "report");
    const fs::path zip = tmp.path() / path_from_utf8(
                                          "donn\xC3\xA9"
                                          "es.zip");  // "données.zip"
    ASSERT_EQ(archive_kind_of(zip), ArchiveKind::Zip);

    const auto created =
        test::run_body([&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                           const ArchiveJobHooks& hooks) { zip_create_thread(out, control, {folder}, zip, hooks); });
    EXPECT_TRUE(created.errors().empty()) << created.errors().front().error;
    EXPECT_EQ(created.finished().files_done, 4u);

    auto index = read_archive_index(zip, ArchiveKind::Zip);
    ASSERT_TRUE(index) << index.error().text;
    std::vector<std::string> names;
    for (const ArchiveIndexEntry& e : *index) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    std::vector<std::string> want{top, top + "/" + file, top + "/" + sub, top + "/" + sub + "/" + deep};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);

    const fs::path dest = tmp.path() / path_from_utf8("sortie \xC3\xBC");  // "sortie ü"
    const auto extracted = test::run_body(
        [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
            extract_archive_to_folder_thread(out, control, zip, dest, hooks);
        });
    EXPECT_TRUE(extracted.errors().empty()) << extracted.errors().front().error;
    EXPECT_EQ(extracted.finished().files_done, 4u);
    EXPECT_EQ(read_file(dest / path_from_utf8(top) / path_from_utf8(file)), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(read_file(dest / path_from_utf8(top) / path_from_utf8(sub) / path_from_utf8(deep)), "report");
    // Every progress names a destination below the folder, spelled as the member is.
    for (const auto& p : extracted.progress())
        EXPECT_TRUE(path_utf8(p.current).starts_with(path_utf8(dest / path_from_utf8(top)))) << path_display(p.current);
    EXPECT_TRUE(test::no_temporaries(dest));
}

// Each round's jobs run on a thread of their own that ends after them, as a job's thread
// does, and the workers each job starts end with it: a folder of small files and one of
// several blocks comes back whole every time, however many threads ended before.
TEST(ZipRoundTrip, RoundsOnThreadsThatEndAfterTheirJobsComeBackWhole) {
    test::LanguageGuard english{1};
    test::TempDir tmp;
    const fs::path folder = tmp.path() / "source";
    std::vector<std::pair<std::string, std::string>> files;
    std::string big;  // three blocks of the zip job, below the size a helper writes
    for (std::uint32_t i = 0; i < 1300 * 1024; ++i) big.push_back(static_cast<char>((i * 7919 + i / 4096) & 0xff));
    files.emplace_back("big.bin", big);
    for (int i = 0; i < 24; ++i)
        files.emplace_back("small " + std::to_string(i) + ".txt",
                           std::string(100 + i * 37, static_cast<char>('a' + i)));
    for (const auto& [name, bytes] : files) write_file(folder / name, bytes);

    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const fs::path zip = tmp.path() / ("round " + std::to_string(round) + ".zip");
        const fs::path dest = tmp.path() / ("out " + std::to_string(round));
        std::optional<test::JobMessages> created, extracted;
        auto thread = platform::ScopedThread::start([&] {
            created = test::run_body(
                [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                    const ArchiveJobHooks& hooks) { zip_create_thread(out, control, {folder}, zip, hooks); });
            extracted = test::run_body([&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                                           const ArchiveJobHooks& hooks) {
                extract_archive_to_folder_thread(out, control, zip, dest, hooks);
            });
        });
        ASSERT_TRUE(thread);
        thread->join();
        ASSERT_TRUE(created && extracted);
        EXPECT_TRUE(created->errors().empty()) << created->errors().front().error;
        EXPECT_EQ(created->finished().files_done, files.size() + 1);
        EXPECT_TRUE(extracted->errors().empty()) << extracted->errors().front().error;
        EXPECT_EQ(extracted->finished().files_done, files.size() + 1);
        for (const auto& [name, bytes] : files) EXPECT_EQ(read_file(dest / "source" / name), bytes) << name;
        EXPECT_TRUE(test::no_temporaries(dest));
    }
}

// The kind is read from the last name of the path as this system splits it.
TEST(ZipRoundTrip, TheKindComesFromTheLastNameOfTheLocalPath) {
    const bool drives = kLocalPathSyntax == PathSyntax::Drive;
    const struct {
        std::string path;
        std::optional<ArchiveKind> on_drives;
        std::optional<ArchiveKind> on_slash;
    } cases[] = {
        {"C:\\Donn\xC3\xA9"
         "es\\photos.ZIP",
         ArchiveKind::Zip, ArchiveKind::Zip},
        {"C:\\photos.zip\\.7z", std::nullopt, ArchiveKind::SevenZip},
        {"D:x.7z", ArchiveKind::SevenZip, ArchiveKind::SevenZip},
        {"C:\\a.7z\\notes", std::nullopt, std::nullopt},
        {"/srv/a.zip/.zip", std::nullopt, std::nullopt},
        {"\\\\server\\share\\b.zip", ArchiveKind::Zip, ArchiveKind::Zip},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archive_kind_of(path_from_utf8(c.path)), drives ? c.on_drives : c.on_slash) << c.path;
}

}  // namespace
}  // namespace tf
