#pragma once
// The archive fixtures, made by the build with tests/data/archive/make_fixtures.py (python's
// zipfile, the zip tool, 7zz, zstd; hand-built members checked with bsdtar) into the folder
// TF_ARCHIVE_FIXTURES_DIR names in the build's (tests/support/archive_fixtures.cmake). Tests read
// them or copy them elsewhere, never change them: every test program of the build shares them.
#include <filesystem>

#include "support/test_paths.h"

namespace tf::test {

inline const std::filesystem::path& archive_fixtures() {
    static const std::filesystem::path fx = binary_dir() / TF_ARCHIVE_FIXTURES_DIR;
    return fx;
}

}  // namespace tf::test
