// The recursive walk on real temporary trees: order, root forms, failures, cancel and the
// status read on request. CI runs as root, so unreadable folders come from the listing's
// failure hooks.
#include "platform/dir_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dir_walk_record.h"
#include "platform/file_ops.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf::platform::walk_record {
namespace {

using test::TempDir;

// The events a depth-first walk in listing order must give: entry, then for a folder its
// contents and its leave.
void expected_events(const fs::path& root, const std::string& rel, std::vector<std::string>& out) {
    out.push_back("E " + rel);
    const fs::path here = rel.empty() ? root : root / rel;
    if (!fs::is_directory(fs::symlink_status(here)) && !rel.empty()) return;
    for (const auto& e : fs::directory_iterator(here)) {
        const std::string n = e.path().filename().string();
        expected_events(root, rel.empty() ? n : rel + "/" + n, out);
    }
    out.push_back("L " + rel);
}

TEST(DirWalk, NestedFoldersComeDepthFirstInReaddirOrder) {
    TempDir t;
    for (const char* d : {"a/b/c", "a/e", "f", "g/h/i/j"}) fs::create_directories(t / d);
    for (const char* f : {"a/1", "a/b/2", "a/b/c/3", "a/e/4", "f/5", "g/h/i/j/6", "top"}) write(t / f, 3);
    const Record r = walk(t.path());
    std::vector<std::string> want;
    expected_events(t.path(), "", want);
    EXPECT_EQ(r.events, want);
    EXPECT_EQ(r.end, WalkEnd::Finished);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_FALSE(r.entries.empty());
    EXPECT_EQ(fs::path(r.entries[0].path), t.path());
    EXPECT_EQ(r.entries[0].depth, 0u);
    EXPECT_TRUE(r.entries[0].enters);
    const Seen* six = r.find("g/h/i/j/6");
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(fs::path(six->path), t / "g/h/i/j/6");
    EXPECT_EQ(six->name, "6");
    EXPECT_EQ(six->depth, 5u);
    EXPECT_EQ(six->kind, WalkKind::File);
}

TEST(DirWalk, RootForms) {
    TempDir t;
    fs::create_directories(t / "real/sub");
    write(t / "real/sub/x", 4);
    write(t / "file", 7);
    struct Case {
        std::string root;     // below the temporary folder
        std::string prefix;   // what the paths below it start with
        std::size_t entries;  // entries reported
        WalkKind root_kind;
        std::size_t errors;
    } cases[] = {
        {"real", "real", 3, WalkKind::Folder, 0},
        {"real///", "real", 3, WalkKind::Folder, 0},  // trailing separators do not double up
        {"file", "file", 1, WalkKind::File, 0},       // a file root is its own single entry
        {"missing", "", 0, WalkKind::File, 1},        // a missing root is one error, no entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        const Record r = walk(t.path() / c.root, {.with_status = true});
        ASSERT_EQ(r.entries.size(), c.entries);
        EXPECT_EQ(r.errors.size(), c.errors);
        if (c.entries == 0) continue;
        EXPECT_EQ(r.entries[0].kind, c.root_kind);
        EXPECT_EQ(r.entries[0].rel, "");
        EXPECT_EQ(fs::path(r.entries[0].path), t / c.prefix);
        if (c.root_kind == WalkKind::File) {
            EXPECT_EQ(r.entries[0].size, 7u);
        }
        if (c.entries == 3) {
            const Seen* x = r.find("sub/x");
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(fs::path(x->path), t / c.prefix / "sub/x");
            EXPECT_EQ(x->size, 4u);
        }
    }
}

// The root of the file system ("/", "C:\\") ends in a separator already: the names below it
// are joined without a second one.
TEST(DirWalk, TheFileSystemRootJoinsWithOneSeparator) {
    const std::string root = fs::temp_directory_path().root_path().string();
    std::atomic<bool> cancel{false};
    std::vector<std::string> paths;
    WalkVisitor v;
    v.entry = [&](const WalkEntry& e) {
        paths.emplace_back(e.path);
        if (paths.size() == 3) cancel = true;
    };
    EXPECT_EQ(walk_dir(root, {.cancel = &cancel}, v), WalkEnd::Cancelled);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], root);
    for (std::size_t i = 1; i < paths.size(); ++i) {
        ASSERT_GT(paths[i].size(), root.size()) << paths[i];
        EXPECT_EQ(paths[i].substr(0, root.size()), root) << paths[i];
        EXPECT_NE(paths[i][root.size()], '/') << paths[i];
        EXPECT_NE(paths[i][root.size()], '\\') << paths[i];
    }
}

// Names beyond ASCII (accented, CJK, and one outside the BMP, two UTF-16 units on Windows)
// come as their UTF-8 text from the walk and the listing, and the reported path opens.
TEST(DirWalk, NamesBeyondAsciiComeAsUtf8Text) {
    TempDir t;
    const std::string folder = "\xE6\x97\xA5\xE6\x9C\xAC";              // two CJK letters
    const std::string file = "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.txt";  // accented, and an emoji
    fs::create_directory(t / folder);
    test::write_file(t / folder / path_from_utf8(file), "12345");
    const Record r = walk(t.path(), {.with_status = true});
    const Seen* s = r.find(folder + "/" + file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, file);
    EXPECT_EQ(s->size, 5u);
    EXPECT_EQ(test::read_file(path_from_utf8(s->path)), "12345");
    auto listed = list_dir(t / folder);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].name, file);
}

// Each file is opened by its name in the folder the walk holds open: files of one name in
// several folders, those after a folder left and the root's own, beside accented and CJK
// names, each give their own bytes and size; a file given as the root opens by its path.
TEST(DirWalk, OpenWalkedFileOpensTheFileReported) {
    TempDir t;
    const std::string accented = "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5";
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC";
    for (const char* d : {"a/b", "c"}) fs::create_directories(t / d);
    fs::create_directory(t / "a" / path_from_utf8(cjk));
    std::vector<std::string> files;
    for (const std::string& d : std::vector<std::string>{"", "a/", "a/b/", "c/", "a/" + cjk + "/"})
        for (const std::string& n : std::vector<std::string>{"x", "y", accented}) files.push_back(d + n);
    for (const std::string& f : files) test::write_file(t.path() / path_from_utf8(f), "in " + f);
    std::vector<std::string> opened;
    walk(t.path(), {}, [&](const WalkEntry& e) {
        if (e.kind != WalkKind::File) return;
        const std::string rel(e.rel);
        auto file = open_walked_file(e);
        ASSERT_TRUE(file.has_value()) << rel << ": " << file.error().text;
        std::string buf(256, '\0');
        auto n = file->file.read(buf.data(), buf.size());
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(buf.substr(0, *n), "in " + rel);
        EXPECT_EQ(file->size, *n) << rel;
        opened.push_back(rel);
    });
    std::sort(files.begin(), files.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, files);

    int roots = 0;
    walk(t / "c" / "x", {}, [&](const WalkEntry& e) {
        ++roots;
        auto file = open_walked_file(e);
        ASSERT_TRUE(file.has_value()) << file.error().text;
        EXPECT_EQ(file->size, std::string("in c/x").size());
    });
    EXPECT_EQ(roots, 1);
}

TEST(DirWalk, FailuresGoToTheErrorCallbackAndTheWalkGoesOn) {
    TempDir t;
    for (const char* d : {"a", "bad", "bad/inner", "c"}) fs::create_directories(t / d);
    for (const char* f : {"a/1", "bad/2", "bad/inner/3", "c/4", "c/5", "c/6"}) write(t / f, 1);
    const fs::path bad = t / "bad";
    const fs::path c = t / "c";
    struct Case {
        const char* what;
        DirListingFaults faults;
        std::vector<std::string> missing;  // rels not reported
        std::vector<std::string> present;  // rels still reported
        std::string error_path;            // rel of the one error ("" = none)
        int error_code;
    } cases[] = {
        {"open fails",
         {.open = [&](const fs::path& p) -> std::optional<int> {
             if (p == bad) return EACCES;
             return std::nullopt;
         }},
         {"bad/2", "bad/inner"},
         {"bad", "a/1", "c/4"},
         "bad",
         EACCES},
        {"reading names fails midway",
         {.read = [&](const fs::path& p, std::size_t n) -> std::optional<int> {
             if (p == c && n == 3) return EIO;  // after ".", ".." and one name at most
             return std::nullopt;
         }},
         {},
         {"a/1", "bad/inner/3"},
         "c",
         EIO},
        {"status fails",
         {.status = [&](const fs::path& p, std::string_view n) -> std::optional<int> {
             if (p == bad && n == "2") return EACCES;
             return std::nullopt;
         }},
         {"bad/2"},
         {"bad/inner/3", "c/6"},
         "bad/2",
         EACCES},
        {"an entry vanished",
         {.status = [&](const fs::path& p, std::string_view n) -> std::optional<int> {
             if (p == bad && n == "2") return ENOENT;
             return std::nullopt;
         }},
         {"bad/2"},
         {"bad/inner/3", "c/6"},
         "",
         0},
    };
    for (auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        FaultGuard guard(cs.faults);
        const Record r = walk(t.path(), {.with_status = true});
        EXPECT_EQ(r.end, WalkEnd::Finished);
        for (const auto& m : cs.missing) EXPECT_EQ(r.find(m), nullptr) << m;
        for (const auto& p : cs.present) EXPECT_NE(r.find(p), nullptr) << p;
        if (cs.error_path.empty()) {
            EXPECT_TRUE(r.errors.empty());
        } else {
            ASSERT_EQ(r.errors.size(), 1u);
            EXPECT_EQ(fs::path(r.errors[0].first), t / cs.error_path);
            EXPECT_EQ(r.errors[0].second, cs.error_code);
        }
        EXPECT_TRUE(r.leaves_balance());  // also the folder that could not be listed
    }
}

TEST(DirWalk, CancelStopsWithinOneEntryAndLeavesEveryOpenFolder) {
    TempDir t;
    for (int i = 0; i < 5; ++i) {
        fs::create_directories(t / ("d" + std::to_string(i)) / "sub");
        for (int j = 0; j < 20; ++j) write(t / ("d" + std::to_string(i)) / "sub" / ("f" + std::to_string(j)), 1);
    }
    const std::size_t total = walk(t.path()).entries.size();
    ASSERT_EQ(total, 1u + 5 * (2 + 20));
    for (std::size_t stop_after : {std::size_t{1}, std::size_t{2}, std::size_t{30}, total - 1}) {
        SCOPED_TRACE(stop_after);
        std::atomic<bool> cancel{false};
        std::size_t seen = 0;
        const Record r = walk(t.path(), {.cancel = &cancel}, [&](const WalkEntry&) {
            if (++seen == stop_after) cancel = true;
        });
        EXPECT_EQ(r.end, WalkEnd::Cancelled);
        EXPECT_EQ(r.entries.size(), stop_after);
        EXPECT_TRUE(r.leaves_balance());
        EXPECT_EQ(r.events.back(), "L ");  // the root is left last
    }
    std::atomic<bool> already{true};
    EXPECT_EQ(walk(t.path(), {.cancel = &already}).entries.size(), 0u);
}

TEST(DirWalk, SizesAndTimesOnlyWhenAsked) {
    TempDir t;
    fs::create_directory(t / "sub");
    write(t / "sub/big", 4096 + 17);
    write(t / "empty", 0);
    const auto when = std::chrono::sys_seconds(std::chrono::seconds(1'600'000'000)) + std::chrono::nanoseconds(500);
    fs::last_write_time(t / "sub/big", std::chrono::time_point_cast<fs::file_time_type::duration>(
                                           std::chrono::file_clock::from_sys(when)));
    const Record plain = walk(t.path());
    const Record full = walk(t.path(), {.with_status = true});
    struct Case {
        const Record* r;
        const char* rel;
        bool status_known;
        std::uint64_t size;
        std::int64_t mtime;
    } cases[] = {
        {&plain, "sub/big", false, 0, 0},
        {&plain, "empty", false, 0, 0},
        {&plain, "sub", true, 0, -1},  // folders always carry device and inode
        {&full, "sub/big", true, 4096 + 17, 1'600'000'000},
        {&full, "empty", true, 0, -1},
        {&full, "sub", true, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const Seen* s = c.r->find(c.rel);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->status_known, c.status_known);
        EXPECT_EQ(s->size, c.size);
        if (c.mtime >= 0) {
            EXPECT_EQ(s->mtime_seconds, c.mtime);
        }
    }
}

}  // namespace
}  // namespace tf::platform::walk_record
