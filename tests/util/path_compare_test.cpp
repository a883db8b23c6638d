#include "util/path_compare.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tf {
namespace {

using std::filesystem::path;
constexpr PathSyntax kSlash = PathSyntax::Slash;
constexpr PathSyntax kDrive = PathSyntax::Drive;

bool same(std::string_view a, std::string_view b, PathSyntax syntax) {
    return compare_paths(a, b, syntax) == std::strong_ordering::equal;
}

// Pairs that name the same components, and pairs that do not, in each local syntax and for
// virtual paths (which read alike in both).
struct Pair {
    const char* a;
    const char* b;
    bool equal;
};

TEST(PathCompare, ComponentsIgnoreRepeatedTrailingAndDot) {
    const std::vector<std::pair<PathSyntax, std::vector<Pair>>> cases{
        {kSlash,
         {{"/home/ann", "/home//ann/", true},
          {"/home/./ann", "/home/ann", true},
          {"/home/ann", "/home/Ann", false},
          {"/home/ann", "home/ann", false},
          {"/home/a\\b", "/home/a/b", false},  // '\' is a name byte on a '/' system
          {".", "", true},
          {"\\ARCHIVE\\3\\docs", "\\ARCHIVE\\3/docs/", true},
          {"\\REMOTE\\ftp\\h_21\\a", "\\REMOTE/ftp//h_21\\.\\a", true},
          {"/ARCHIVE/3", "\\ARCHIVE\\3", false}}},
        {kDrive,
         {{"C:\\Users\\ann", "C:/Users//ann\\", true},
          {"C:\\Users\\.\\ann", "C:\\Users\\ann", true},
          {"C:\\a\\b", "C:\\a/b", true},  // both separate on a system of drives
          {"C:\\a", "D:\\a", false},
          {"C:\\a", "C:a", false},         // rooted against relative to the drive's current folder
          {"c:\\data", "C:\\data", true},  // the drive letter compares without regard to case
          {"c:data", "C:data", true},
          {"c:\\", "C:", false},
          {"C:\\Data", "C:\\data", false},  // every other component exactly
          {"c:\\Data", "C:\\data", false},
          {"\\\\SRV\\share\\x", "\\\\srv\\share\\x", false},  // a share's names too
          {"c:\\data", "\\data", false},
          {"C:\\a", "\\a", false},  // a drive path against a virtual one
          {"\\\\srv\\share\\x", "//srv/share/x", true},
          {"\\\\srv\\share\\x", "\\\\srv\\other\\x", false},
          {"\\\\srv\\share\\x", "C:\\srv\\share\\x", false},
          {"\\ARCHIVE\\3\\docs", "\\ARCHIVE\\3/docs/", true},
          {"a\\b", "a/b/", true},
          {".", "", true}}},
    };
    for (const auto& [syntax, pairs] : cases) {
        for (const Pair& c : pairs) {
            EXPECT_EQ(same(c.a, c.b, syntax), c.equal) << c.a << " " << c.b;
            if (c.equal) {
                EXPECT_EQ(path_hash(c.a, syntax), path_hash(c.b, syntax)) << c.a << " " << c.b;
            }
        }
    }
    // Paths of other components: a few hashes apart is all a hash can promise; these differ.
    const std::vector<std::pair<const char*, const char*>> apart{
        {"/home/ann", "/home/Ann"}, {"/home/ann", "home/ann"}, {"/ab/c", "/a/bc"}, {"/ARCHIVE/3", "\\ARCHIVE\\3"}};
    for (const auto& [a, b] : apart) EXPECT_NE(path_hash(a, kSlash), path_hash(b, kSlash)) << a << " " << b;
    EXPECT_NE(path_hash("C:\\a", kDrive), path_hash("C:a", kDrive));
}

// Where a drive letter's case must not count: the drive that holds a folder (the sidebar's
// highlight, the free-space text, the network drives' re-listing) and one folder against
// another (the same-folder refusal of copy and move), and what is rebuilt keeps the path's
// own letter.
TEST(PathCompare, DriveLettersCompareWithoutCase) {
    struct Under {
        const char* path;
        const char* root;
        bool under;
    };
    const Under cases[] = {
        {"c:\\data\\x", "C:\\", true},
        {"C:\\data", "c:\\", true},
        {"c:\\data\\x", "C:\\data", true},
        {"C:\\Data\\x", "c:\\data", false},
        {"d:\\data", "C:\\", false},
        {"z:\\", "Z:\\", true},
        {"c:\\mnt\\disk\\a", "C:\\mnt\\disk", true},
        {"c:data", "C:\\", false},
    };
    for (const Under& c : cases)
        EXPECT_EQ(path_text_is_under(c.path, c.root, kDrive), c.under) << c.path << " " << c.root;
    EXPECT_EQ(compare_paths("c:\\a", "C:\\b", kDrive), std::strong_ordering::less);
    EXPECT_EQ(compare_paths("C:\\b", "c:\\a", kDrive), std::strong_ordering::greater);
    EXPECT_EQ(path_text_parent("c:\\data\\x", kDrive), "c:\\data");
    EXPECT_EQ(path_text_parent("c:\\data", kDrive), "c:\\");
    // A '/'-separated system has no drives: "c:" is a name there, compared exactly.
    EXPECT_FALSE(same("c:/data", "C:/data", kSlash));
    EXPECT_FALSE(path_text_is_under("c:/data", "C:", kSlash));
}

TEST(PathCompare, VirtualPathsStartWithOneBackslash) {
    EXPECT_TRUE(is_virtual_path("\\ARCHIVE\\3", kSlash));
    EXPECT_TRUE(is_virtual_path("\\ARCHIVE\\3", kDrive));
    EXPECT_FALSE(is_virtual_path("/ARCHIVE/3", kSlash));
    EXPECT_FALSE(is_virtual_path("C:\\ARCHIVE", kDrive));
    // A share is a local path on a system of drives; on a '/' system it is a name.
    EXPECT_FALSE(is_virtual_path("\\\\srv\\share", kDrive));
    EXPECT_TRUE(is_virtual_path("\\\\srv\\share", kSlash));
    EXPECT_TRUE(is_virtual_path(path("\\REMOTE\\ftp")));
    EXPECT_FALSE(is_virtual_path(path("x\\REMOTE")));
}

TEST(PathCompare, RootsComeFirst) {
    EXPECT_EQ(path_components("/a/b", kSlash), (std::vector<std::string>{"/", "a", "b"}));
    EXPECT_EQ(path_components("C:/a\\b", kDrive), (std::vector<std::string>{"C:", "a", "b"}));
    EXPECT_EQ(path_components("c:/a", kDrive), (std::vector<std::string>{"C:", "a"}));
    EXPECT_EQ(path_components("\\\\srv\\share\\a", kDrive), (std::vector<std::string>{"\\\\srv\\share", "a"}));
    EXPECT_EQ(path_components("//srv/share/a", kDrive), (std::vector<std::string>{"\\\\srv\\share", "a"}));
    EXPECT_EQ(path_components("\\ARCHIVE\\3", kDrive), (std::vector<std::string>{"\\", "ARCHIVE", "3"}));
    EXPECT_EQ(path_names("C:\\a\\b", kDrive), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(path_names("C:", kDrive), (std::vector<std::string_view>{}));
}

TEST(PathCompare, OrderIsTotalAndConsistent) {
    PathSet s;
    s.insert(path("/a/b"));
    s.insert(path("/a//b/"));
    s.insert(path("/a/c"));
    s.insert(path("\\ARCHIVE\\1\\x"));
    s.insert(path("\\ARCHIVE/1/x"));
    EXPECT_EQ(s.size(), 3u);
    EXPECT_TRUE(s.contains(path("/a/./c")));
    EXPECT_TRUE(s.contains(std::string_view("/a/c/")));
    EXPECT_TRUE(compare_paths(path("/a"), path("/a/b")) < 0);
    EXPECT_TRUE(compare_paths(path("/b"), path("/a/b")) > 0);
    EXPECT_TRUE(compare_paths("C:\\a", "C:\\a\\b", kDrive) < 0);
    EXPECT_TRUE(compare_paths("C:\\b", "D:\\a", kDrive) < 0);
    EXPECT_TRUE(compare_paths("C:a", "C:\\a", kDrive) < 0);
}

TEST(PathCompare, UnderMeansComponentPrefix) {
    const std::vector<std::tuple<PathSyntax, const char*, const char*, bool>> cases{
        {kSlash, "\\ARCHIVE\\3\\docs", "\\ARCHIVE\\3", true},
        {kSlash, "\\ARCHIVE\\3", "\\ARCHIVE\\3\\", true},
        {kSlash, "\\ARCHIVE\\30", "\\ARCHIVE\\3", false},
        {kSlash, "\\ARCHIVE", "\\ARCHIVE\\3", false},
        {kSlash, "/x/y", "/", true},
        {kSlash, "x/y", "/", false},
        {kDrive, "C:\\x\\y", "C:\\", true},
        {kDrive, "C:\\x\\y", "C:/x", true},
        {kDrive, "C:\\xy", "C:\\x", false},
        {kDrive, "D:\\x", "C:\\", false},
        {kDrive, "C:x", "C:\\", false},
        {kDrive, "\\\\srv\\share\\a", "\\\\srv\\share", true},
        {kDrive, "\\ARCHIVE\\3\\a", "\\ARCHIVE\\3", true},
    };
    for (const auto& [syntax, p, root, under] : cases)
        EXPECT_EQ(path_text_is_under(p, root, syntax), under) << p << " " << root;
}

TEST(PathCompare, ParentLastNameJoin) {
    const std::vector<std::tuple<PathSyntax, const char*, std::optional<std::string>>> parents{
        {kSlash, "/a/b/", "/a"},
        {kSlash, "/a", "/"},
        {kSlash, "/", std::nullopt},
        {kSlash, "", std::nullopt},
        {kSlash, "a", "."},
        {kSlash, "\\ARCHIVE\\3\\docs", "\\ARCHIVE\\3"},
        {kSlash, "\\ARCHIVE\\3", "\\ARCHIVE"},
        {kSlash, "\\ARCHIVE", "\\"},
        {kSlash, "\\", std::nullopt},
        {kDrive, "C:\\a\\b", "C:\\a"},
        {kDrive, "C:/a/b/", "C:\\a"},
        {kDrive, "C:\\a", "C:\\"},
        {kDrive, "C:\\", std::nullopt},
        {kDrive, "C:a", "C:"},
        {kDrive, "\\\\srv\\share\\a", "\\\\srv\\share\\"},
        {kDrive, "\\\\srv\\share", std::nullopt},
        {kDrive, "\\ARCHIVE\\3", "\\ARCHIVE"},
        {kDrive, "a\\b", "a"},
    };
    for (const auto& [syntax, p, parent] : parents) EXPECT_EQ(path_text_parent(p, syntax), parent) << p;

    EXPECT_EQ(path_text_last_name("/home/ann/", kSlash), "ann");
    EXPECT_EQ(path_text_last_name("\\REMOTE\\sftp\\h_22", kSlash), "h_22");
    EXPECT_EQ(path_text_last_name("/", kSlash), std::nullopt);
    EXPECT_EQ(path_text_last_name("C:\\Users\\ann\\", kDrive), "ann");
    EXPECT_EQ(path_text_last_name("C:\\", kDrive), std::nullopt);
    EXPECT_EQ(path_text_last_name("\\\\srv\\share", kDrive), std::nullopt);

    const std::vector<std::tuple<PathSyntax, const char*, const char*>> joins{
        {kSlash, "/a", "/a/b"},     {kSlash, "/", "/b"},         {kSlash, "\\ARCHIVE\\3", "\\ARCHIVE\\3\\b"},
        {kSlash, "/a\\", "/a\\/b"}, {kSlash, "", "b"},           {kDrive, "C:\\a", "C:\\a\\b"},
        {kDrive, "C:\\", "C:\\b"},  {kDrive, "C:/a/", "C:/a/b"}, {kDrive, "\\ARCHIVE\\3", "\\ARCHIVE\\3\\b"},
    };
    for (const auto& [syntax, base, joined] : joins) EXPECT_EQ(path_text_join(base, "b", syntax), joined) << base;
}

TEST(PathCompare, PathsUseTheSystemsSyntax) {
    // The same functions on paths agree with the text ones in the system's own syntax, and
    // a name that is not ASCII survives the trip through a path.
    const std::string dir = kLocalPathSyntax == PathSyntax::Slash ? "/données/été" : "C:\\données\\été";
    const path p = path_from_utf8(dir);
    EXPECT_EQ(path_utf8(p), dir);
    EXPECT_EQ(*path_last_name(p), "été");
    EXPECT_EQ(path_utf8(*path_parent(p)), *path_text_parent(dir));
    EXPECT_EQ(path_utf8(path_join(p, "日本")), path_text_join(dir, "日本"));
    EXPECT_TRUE(path_is_under(path_join(p, "日本"), p));
    EXPECT_TRUE(paths_equal(p, path_from_utf8(dir + (kLocalPathSyntax == PathSyntax::Slash ? "/" : "\\"))));
}

TEST(PathUtf8, Utf16RoundTripKeepsEveryUnit) {
    const std::vector<std::u16string> names{u"plain",
                                            u"résumé",
                                            u"日本語",
                                            u"\U0001F600 smile",
                                            std::u16string(1, char16_t(0xD800)) + u"x",   // unpaired high surrogate
                                            u"a" + std::u16string(1, char16_t(0xDC01))};  // unpaired low surrogate
    for (const std::u16string& n : names) {
        const std::string text = utf16_to_utf8(std::u16string_view(n));
        EXPECT_EQ(utf8_to_utf16<char16_t>(text), n);
    }
    EXPECT_EQ(utf16_to_utf8(std::u16string_view(u"résumé")), "résumé");
    EXPECT_EQ(utf16_to_utf8(std::u16string_view(u"\U0001F600")), "\xF0\x9F\x98\x80");
    // Ill-formed UTF-8 becomes U+FFFD, one per ill-formed sequence start.
    EXPECT_EQ(utf8_to_utf16<char16_t>("a\xFF"
                                      "b"),
              u"a\uFFFDb");
    EXPECT_EQ(utf8_to_utf16<char16_t>("\xC3"), u"\uFFFD");
    EXPECT_EQ(utf8_to_utf16<char16_t>("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(PathUtf8, TextOfAPathAndBack) {
    const path p = path_from_utf8(std::string_view("dossier/résumé 日本.txt"));
    EXPECT_EQ(path_utf8(p), "dossier/résumé 日本.txt");
    EXPECT_EQ(path_utf8(p.filename()), "résumé 日本.txt");
    EXPECT_EQ(path_display(p), "dossier/résumé 日本.txt");
    if constexpr (kNativePathIsText) {
        // Bytes that are not UTF-8 stay in the path; only the shown text replaces them.
        const path raw(std::string("a\xFF"));
        EXPECT_EQ(path_utf8(raw), std::string("a\xFF"));
        EXPECT_EQ(path_display(raw), "a\uFFFD");
    }
}

}  // namespace
}  // namespace tf
