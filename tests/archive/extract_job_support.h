#pragma once
// The extraction job's tests: its body run on the test thread into a destination, and
// the tree it left there.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/copy_out_job.h"
#include "archive/extract_job.h"
#include "archive_jobs_support.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf {

class ExtractJob : public ::testing::Test {
protected:
    test::LanguageGuard english_{1};

    test::JobMessages extract(const std::filesystem::path& archive, const std::filesystem::path& dest,
                              const std::function<void(tf::Sender<zembops::JobControl>&)>& hook = {},
                              const std::vector<zembops::JobControl>& before = {},
                              std::optional<std::uint64_t> free_bytes = std::nullopt) {
        return test::run_body(
            [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
                extract_archive_to_folder_thread(out, control, archive, dest, hooks);
            },
            hook, before, free_bytes);
    }
    // Copies the members of the list out of the archive into `dest`, as the archive tab's
    // copy does.
    test::JobMessages copy_out(const std::filesystem::path& archive, const std::filesystem::path& dest,
                               const std::vector<ArchiveCopyItem>& items,
                               std::optional<std::uint64_t> free_bytes = std::nullopt) {
        return test::run_body(
            [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
                copy_from_archive_thread(out, control, archive, dest, items, hooks);
            },
            {}, {}, free_bytes);
    }

    test::TempDir tmp_;
};

namespace test {

// Every file and folder below `root`, by its '/'-separated path (a folder's ends in '/').
inline std::set<std::string> tree_of(const std::filesystem::path& root) {
    std::set<std::string> out;
    using Unit = std::filesystem::path::value_type;
    for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::filesystem::path generic(e.path().lexically_relative(root).generic_string<Unit>());
        out.insert(path_utf8(generic) + (e.is_directory() ? "/" : ""));
    }
    return out;
}

}  // namespace test
}  // namespace tf
