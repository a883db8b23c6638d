#pragma once
// The archive fixtures, made once per test program by tests/data/archive/make_fixtures.py
// (python's zipfile, the zip tool, 7zz, zstd; hand-built members checked with bsdtar) in a
// folder removed at exit.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tf::test {

// Taken before any test points TMPDIR into a folder of its own.
inline const std::filesystem::path kArchiveFixturesBase = std::filesystem::temp_directory_path();

inline const std::filesystem::path& archive_fixtures() {
    static TempDir dir(kArchiveFixturesBase);
    static const bool made = [] {
        const std::string log = (dir.path() / "make_fixtures.log").string();
        Child child(
            ChildOptions{{"/usr/bin/python3", std::string(TF_SOURCE_DIR) + "/tests/data/archive/make_fixtures.py",
                          (dir.path() / "fx").string()},
                         {},
                         log,
                         log});
        const auto status = child.wait_for(std::chrono::minutes(2));
        if (status != 0) ADD_FAILURE() << "making the archive fixtures failed:\n" << read_file(log);
        return status == 0;
    }();
    (void)made;
    static const std::filesystem::path fx = dir.path() / "fx";
    return fx;
}

}  // namespace tf::test
