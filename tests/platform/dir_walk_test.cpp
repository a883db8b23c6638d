// The recursive walk on real temporary trees. CI runs as root, so unreadable folders come
// from the listing's failure hooks; mount cases run where the machine lets them.
#include "platform/dir_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/file_ops.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "util/channel.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct FaultGuard {
    explicit FaultGuard(DirListingFaults f) { set_dir_listing_faults(std::move(f)); }
    ~FaultGuard() { set_dir_listing_faults(std::nullopt); }
};

// What a walk reported, as plain values.
struct Seen {
    std::string path, rel, name;
    std::size_t depth = 0;
    WalkKind kind = WalkKind::File;
    bool enters = false, mount_point = false, on_path = false, status_known = false;
    std::uint64_t size = 0;
    std::int64_t mtime_seconds = 0;
};

struct Record {
    std::vector<Seen> entries;
    std::vector<std::string> events;  // "E rel", "L rel" in call order
    std::vector<std::pair<std::string, int>> errors;
    WalkEnd end = WalkEnd::Finished;

    const Seen* find(const std::string& rel) const {
        for (const auto& e : entries)
            if (e.rel == rel) return &e;
        return nullptr;
    }
    // Every entered folder gets its leave, after its contents: the events nest.
    bool leaves_balance() const {
        std::vector<std::string> open;
        for (const auto& ev : events) {
            const std::string rel = ev.substr(2);
            if (ev[0] == 'E' && find(rel)->enters) open.push_back(rel);
            if (ev[0] == 'L') {
                if (open.empty() || open.back() != rel) return false;
                open.pop_back();
            }
        }
        return open.empty();
    }
};

Record walk(const fs::path& root, WalkOptions options = {}, std::function<void(const WalkEntry&)> also = {}) {
    Record r;
    WalkVisitor v;
    v.entry = [&](const WalkEntry& e) {
        r.entries.push_back(Seen{std::string(e.path), std::string(e.rel), std::string(e.name), e.depth, e.kind,
                                 e.enters, e.mount_point, e.on_path, e.status_known, e.size, e.mtime_seconds});
        r.events.push_back("E " + std::string(e.rel));
        if (also) also(e);
    };
    v.leave = [&](const WalkEntry& e) { r.events.push_back("L " + std::string(e.rel)); };
    v.error = [&](std::string_view path, const Error& e) {
        r.errors.emplace_back(std::string(path), e.os_code.value_or(0));
    };
    r.end = walk_dir(root, options, v);
    return r;
}

void write(const fs::path& p, std::size_t bytes) { test::write_file(p.string(), std::string(bytes, 'x')); }

// Names of a folder in the order readdir gives them.
std::vector<std::string> readdir_order(const fs::path& folder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    return out;
}

// The events a depth-first walk in readdir order must give: entry, then for a folder
// its contents and its leave.
void expected_events(const fs::path& root, const std::string& rel, std::vector<std::string>& out) {
    out.push_back("E " + rel);
    const fs::path here = rel.empty() ? root : root / rel;
    if (!fs::is_directory(fs::symlink_status(here)) && !rel.empty()) return;
    for (const auto& n : readdir_order(here)) expected_events(root, rel.empty() ? n : rel + "/" + n, out);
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
    EXPECT_EQ(r.entries[0].path, t.path().string());
    EXPECT_EQ(r.entries[0].depth, 0u);
    EXPECT_TRUE(r.entries[0].enters);
    const Seen* six = r.find("g/h/i/j/6");
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->path, (t / "g/h/i/j/6").string());
    EXPECT_EQ(six->name, "6");
    EXPECT_EQ(six->depth, 5u);
    EXPECT_EQ(six->kind, WalkKind::File);
}

TEST(DirWalk, RootForms) {
    TempDir t;
    fs::create_directories(t / "real/sub");
    write(t / "real/sub/x", 4);
    write(t / "file", 7);
    fs::create_directory_symlink("real", t / "rootlink");
    struct Case {
        std::string root;     // below the temporary folder
        std::string prefix;   // what the paths below it start with
        std::size_t entries;  // entries reported
        WalkKind root_kind;
        std::size_t errors;
    } cases[] = {
        {"real", "real", 3, WalkKind::Folder, 0},
        {"real///", "real", 3, WalkKind::Folder, 0},       // trailing separators do not double up
        {"rootlink", "rootlink", 3, WalkKind::Folder, 0},  // a root that is a link is followed
        {"file", "file", 1, WalkKind::File, 0},            // a file root is its own single entry
        {"missing", "", 0, WalkKind::File, 1},             // a missing root is one error, no entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        const Record r = walk(t.path() / c.root, {.with_status = true});
        ASSERT_EQ(r.entries.size(), c.entries);
        EXPECT_EQ(r.errors.size(), c.errors);
        if (c.entries == 0) continue;
        EXPECT_EQ(r.entries[0].kind, c.root_kind);
        EXPECT_EQ(r.entries[0].rel, "");
        EXPECT_EQ(r.entries[0].path, (t / c.prefix).string());
        if (c.root_kind == WalkKind::File) {
            EXPECT_EQ(r.entries[0].size, 7u);
        }
        if (c.entries == 3) {
            const Seen* x = r.find("sub/x");
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(x->path, (t / c.prefix / "sub/x").string());
            EXPECT_EQ(x->size, 4u);
        }
    }
}

TEST(DirWalk, TheFileSystemRootJoinsWithOneSeparator) {
    std::atomic<bool> cancel{false};
    std::vector<std::string> paths;
    WalkVisitor v;
    v.entry = [&](const WalkEntry& e) {
        paths.emplace_back(e.path);
        if (paths.size() == 3) cancel = true;
    };
    EXPECT_EQ(walk_dir("/", {.cancel = &cancel}, v), WalkEnd::Cancelled);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/");
    for (std::size_t i = 1; i < paths.size(); ++i) {
        EXPECT_EQ(paths[i].rfind("//", 0), std::string::npos) << paths[i];
        EXPECT_EQ(paths[i][0], '/');
    }
}

TEST(DirWalk, LinksAreLeavesOfSizeZeroAndLoopsEnd) {
    TempDir t;
    fs::create_directories(t / "dir/inner");
    write(t / "dir/inner/deep", 10);
    write(t / "file", 123);
    fs::create_directory_symlink("dir", t / "to_dir");
    fs::create_symlink("file", t / "to_file");
    fs::create_directory_symlink("..", t / "dir/loop");  // points back at the root
    fs::create_symlink("nowhere", t / "broken");
    for (bool with_status : {false, true}) {
        SCOPED_TRACE(with_status);
        const Record r = walk(t.path(), {.with_status = with_status});
        EXPECT_EQ(r.end, WalkEnd::Finished);
        for (const char* link : {"to_dir", "to_file", "dir/loop", "broken"}) {
            const Seen* s = r.find(link);
            ASSERT_NE(s, nullptr) << link;
            EXPECT_EQ(s->kind, WalkKind::Link) << link;
            EXPECT_FALSE(s->enters) << link;
            EXPECT_EQ(s->size, 0u) << link;
        }
        EXPECT_EQ(r.find("to_dir/inner"), nullptr);
        EXPECT_EQ(r.find("dir/loop/file"), nullptr);
        EXPECT_EQ(r.entries.size(), 9u);  // root, dir, inner, deep, loop, file, to_dir, to_file, broken
    }
}

TEST(DirWalk, FifosDevicesAndSocketsAreOtherAndNeverOpened) {
    TempDir t;
    ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0644), 0);
    write(t / "after", 2);
    auto [tx, rx] = make_channel<Record>();
    const fs::path root = t.path();
    ASSERT_TRUE(spawn_detached_thread(
        [tx = std::move(tx), root]() mutable {
            Record a = walk(root);
            Record b = walk(root, {.with_status = true});
            a.entries.insert(a.entries.end(), b.entries.begin(), b.entries.end());
            tx.send(std::move(a));
        },
        1 << 20));
    Record r;
    // A generous bound: a walk that opened the FIFO would wait for a writer for ever.
    ASSERT_EQ(rx.recv_for(r, std::chrono::seconds(60)), RecvStatus::Value) << "the walk blocked on a FIFO";
    int pipes = 0;
    for (const auto& e : r.entries)
        if (e.rel == "pipe") {
            ++pipes;
            EXPECT_EQ(e.kind, WalkKind::Other);
            EXPECT_FALSE(e.enters);
        }
    EXPECT_EQ(pipes, 2);
    const Record dev = walk("/dev/null", {.with_status = true});
    ASSERT_EQ(dev.entries.size(), 1u);
    EXPECT_EQ(dev.entries[0].kind, WalkKind::Other);
}

TEST(DirWalk, NamesThatAreNotUtf8KeepTheirBytes) {
    TempDir t;
    const std::string odd = "caf\xE9 \xFF\xFE.txt";
    const std::string folder = "d\xC3\x28";
    fs::create_directory(t / folder);
    write(t / folder / odd, 5);
    const Record r = walk(t.path(), {.with_status = true});
    const Seen* s = r.find(folder + "/" + odd);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, odd);
    EXPECT_EQ(s->size, 5u);
    struct stat st;
    EXPECT_EQ(::stat(s->path.c_str(), &st), 0) << "the reported path does not exist";
}

TEST(DirWalk, FailuresGoToTheErrorCallbackAndTheWalkGoesOn) {
    TempDir t;
    for (const char* d : {"a", "bad", "bad/inner", "c"}) fs::create_directories(t / d);
    for (const char* f : {"a/1", "bad/2", "bad/inner/3", "c/4", "c/5", "c/6"}) write(t / f, 1);
    const std::string bad = (t / "bad").string();
    const std::string c = (t / "c").string();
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
             if (p.string() == bad) return EACCES;
             return std::nullopt;
         }},
         {"bad/2", "bad/inner"},
         {"bad", "a/1", "c/4"},
         "bad",
         EACCES},
        {"reading names fails midway",
         {.read = [&](const fs::path& p, std::size_t n) -> std::optional<int> {
             if (p.string() == c && n == 3) return EIO;  // after ".", ".." and one name at most
             return std::nullopt;
         }},
         {},
         {"a/1", "bad/inner/3"},
         "c",
         EIO},
        {"status fails",
         {.status = [&](const fs::path& p, std::string_view n) -> std::optional<int> {
             if (p.string() == bad && n == "2") return EACCES;
             return std::nullopt;
         }},
         {"bad/2"},
         {"bad/inner/3", "c/6"},
         "bad/2",
         EACCES},
        {"an entry vanished",
         {.status = [&](const fs::path& p, std::string_view n) -> std::optional<int> {
             if (p.string() == bad && n == "2") return ENOENT;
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
            EXPECT_EQ(r.errors[0].first, (t / cs.error_path).string());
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
    struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (t / "sub/big").c_str(), times, 0), 0);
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

TEST(DirWalk, RunningOutOfDescriptorsIsReportedAndTheWalkGoesOn) {
    TempDir t;
    fs::path p = t.path();
    for (int i = 0; i < 120; ++i) p /= "d";
    fs::create_directories(p);
    write(t / "sibling", 1);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // Count what is open now, so the limit falls in the middle of the chain.
    std::size_t open_now = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, ++open_now;
    struct rlimit low = old;
    low.rlim_cur = open_now + 60;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const Record r = walk(t.path());
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(r.end, WalkEnd::Finished);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0].second, EMFILE);
    EXPECT_NE(r.find("sibling"), nullptr);
    EXPECT_LT(r.entries.size(), 120u + 2);
}

TEST(DirWalk, OneDeviceStopsAtMountPoints) {
    struct stat dev, shm;
    if (::stat("/dev", &dev) != 0 || ::stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev)
        GTEST_SKIP() << "/dev/shm is not a separate mount here";
    const Record r = walk("/dev", {.one_device = true});
    const Seen* s = r.find("shm");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, WalkKind::Folder);
    EXPECT_TRUE(s->mount_point);
    EXPECT_FALSE(s->enters);
    for (const auto& e : r.entries) EXPECT_NE(e.rel.rfind("shm/", 0), 0u) << e.rel;
    const Record all = walk("/dev", {});
    const Seen* entered = all.find("shm");
    ASSERT_NE(entered, nullptr);
    EXPECT_TRUE(entered->enters);
}

TEST(DirWalk, ABindMountInsideItselfEnds) {
    TempDir t;
    fs::create_directories(t / "a/b/c");
    write(t / "a/b/file", 1);
    const std::string target = (t / "a/b/c").string();
    if (::mount((t / "a").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mount --bind is not allowed here";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{target};
    const Record r = walk(t / "a");
    EXPECT_EQ(r.end, WalkEnd::Finished);
    // a/b/c is the folder a again, which is on the current path.
    const Seen* c = r.find("b/c");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->on_path);
    EXPECT_FALSE(c->enters);
    EXPECT_LT(r.entries.size(), 20u);
}

}  // namespace
}  // namespace tf::platform
