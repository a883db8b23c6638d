// The names an archive entry may take below the destination folder, by their text alone.
#include "archive/entry_paths.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tf {
namespace {

std::optional<std::string> joined(const std::optional<std::vector<std::string>>& names) {
    if (!names) return std::nullopt;
    std::string out;
    for (const auto& n : *names) out += (out.empty() ? "" : "/") + n;
    return out;
}

TEST(EntryPaths, ZipNamesResolveInsideTheDestinationOrAreUnsafe) {
    const struct {
        std::string name;
        std::optional<std::string> rel;
    } cases[] = {
        {"a/b/../c.txt", "a/c.txt"},
        {"/etc/x", "etc/x"},
        {"C:\\tmp\\x", "tmp/x"},
        {"./a/./b", "a/b"},
        {"dir/", "dir"},
        {"a//b\\\\c", "a/b/c"},
        {"\\\\server\\share\\x\\y", "x/y"},
        {"//server/share/x", "x"},
        {"\\\\?\\C:\\x\\y", "x/y"},
        {"\\\\?\\UNC\\server\\share\\x", "x"},
        {"\\\\.\\pipe\\x", "x"},
        {"C:x", "x"},
        {"a/..", ""},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a/C:x", std::nullopt},
        {"a/z:", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(joined(resolve_zip_entry_path(c.name)), c.rel) << c.name;
}

TEST(EntryPaths, SevenZipNamesThatLeaveTheDestinationEscape) {
    const struct {
        std::string name;
        std::optional<std::string> rel;
    } cases[] = {
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"./a/./b", "a/b"},
        {"a/b/", "a/b"},
        {"a/../b", std::nullopt},
        {"../x", std::nullopt},
        {"/etc/x", std::nullopt},
        {"\\x", std::nullopt},
        {"C:\\x", std::nullopt},
        {"a/C:x", std::nullopt},
        {"\\\\srv\\sh\\x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(joined(resolve_7z_entry_path(c.name)), c.rel) << c.name;
}

// Below a destination on a system of drives, a name the system would read as a device or
// as a stream of another file is refused like a name that leaves the destination; where
// '/' alone separates, they are plain names.
TEST(EntryPaths, DeviceNamesAndStreamsAreRefusedOnASystemOfDrives) {
    const struct {
        std::string name;
        std::optional<std::string> drive;  // the names below a destination with drives
        std::string slash;                 // the same where '/' alone separates
    } cases[] = {
        {"CON", std::nullopt, "CON"},
        {"docs/nul.txt", std::nullopt, "docs/nul.txt"},
        {"a/Aux .tar.gz", std::nullopt, "a/Aux .tar.gz"},
        {"prn/x", std::nullopt, "prn/x"},
        {"COM1", std::nullopt, "COM1"},
        {"lpt9.log", std::nullopt, "lpt9.log"},
        {"COM\xC2\xB9", std::nullopt, "COM\xC2\xB9"},
        {"report.txt:hidden", std::nullopt, "report.txt:hidden"},
        {"a/bb:c/d", std::nullopt, "a/bb:c/d"},
        {"CONSOLE", "CONSOLE", "CONSOLE"},
        {"COM10", "COM10", "COM10"},
        {"com", "com", "com"},
        {"nulle.txt", "nulle.txt", "nulle.txt"},
        {"x.con", "x.con", "x.con"},
        {"r\xC3\xA9sum\xC3\xA9/\xE6\x9D\xB1\xE4\xBA\xAC.txt", "r\xC3\xA9sum\xC3\xA9/\xE6\x9D\xB1\xE4\xBA\xAC.txt",
         "r\xC3\xA9sum\xC3\xA9/\xE6\x9D\xB1\xE4\xBA\xAC.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined(resolve_zip_entry_path(c.name, PathSyntax::Drive)), c.drive) << c.name;
        EXPECT_EQ(joined(resolve_zip_entry_path(c.name, PathSyntax::Slash)), c.slash) << c.name;
        EXPECT_EQ(joined(resolve_7z_entry_path(c.name, PathSyntax::Drive)), c.drive) << c.name;
        EXPECT_EQ(joined(resolve_7z_entry_path(c.name, PathSyntax::Slash)), c.slash) << c.name;
        // Browsing shows what extraction would write, and nothing it refuses.
        EXPECT_EQ(zip_index_name(c.name, PathSyntax::Drive), c.drive) << c.name;
    }
}

}  // namespace
}  // namespace tf
