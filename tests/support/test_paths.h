#pragma once
// The folders of this checkout the tests read from and write to: the sources (their data
// files) and the build (the programs they start, the pictures they leave). Only
// test_paths.cpp is compiled with their names, so that no other file's compile command
// names the checkout's place and a fresh clone's compiler cache serves them all.
#include <filesystem>

namespace tf::test {

const std::filesystem::path& source_dir();
const std::filesystem::path& binary_dir();

}  // namespace tf::test
