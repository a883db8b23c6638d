#pragma once
// The kinds of items the file readers are asked about, and what each reader must answer
// for one: file_read_test.cpp holds the kinds both systems have, file_read_linux_test.cpp
// the special files and links of Linux.
#include <filesystem>
#include <functional>
#include <ostream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tf::platform::file_read_kinds {

// What each reader answers for one kind of item.
enum class Outcome { Reads, NotFound, IsFolder, NotRegular, LinkRefused };

struct Kind {
    const char* name;
    std::function<std::filesystem::path(const test::TempDir&)> make;
    Outcome followed;      // with links followed
    Outcome not_followed;  // with a link at the path refused
};

inline void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class FileReadKind : public ::testing::TestWithParam<Kind> {};

}  // namespace tf::platform::file_read_kinds
