// The recursive walk where Linux has its own facilities: symbolic links,
// FIFOs and devices, names that are not UTF-8, the descriptor limit and mount points.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dir_walk_record.h"
#include "platform/thread.h"
#include "support/temp_dir.h"
#include "util/channel.h"

namespace tf::platform::walk_record {
namespace {

using test::TempDir;

// Checks what the recursive walk reports for Linux's special cases, and that it ends in each of
// them. Each test builds a small tree or uses a system folder, runs walk() to turn the visitor's
// calls into a Record, and looks entries up by their path relative to the root. Some tests change
// state beyond their own folder, such as the descriptor limit or a mount, and put it back
// themselves. Those that need a particular mount layout or the right to mount skip where it is not
// available.
TEST(DirWalk, ARootThatIsALinkIsFollowed) {
    TempDir t;
    fs::create_directories(t / "real/sub");
    write(t / "real/sub/x", 4);
    fs::create_directory_symlink("real", t / "rootlink");
    const Record r = walk(t / "rootlink", {.with_status = true});
    ASSERT_EQ(r.entries.size(), 3u);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.entries[0].kind, WalkKind::Folder);
    EXPECT_EQ(r.entries[0].path, (t / "rootlink").string());
    const Seen* x = r.find("sub/x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->path, (t / "rootlink/sub/x").string());
    EXPECT_EQ(x->size, 4u);
}

TEST(DirWalk, LinksAreLeavesOfSizeZeroAndLoopsEnd) {
    TempDir t;
    fs::create_directories(t / "dir/inner");
    write(t / "dir/inner/deep", 10);
    write(t / "file", 123);
    fs::create_directory_symlink("dir", t / "to_dir");
    fs::create_symlink("file", t / "to_file");
    // Followed, this link would lead from dir back to the root and into dir again without end.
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
    // The walk runs on a detached thread so that a blocked one fails the timed receive below
    // instead of hanging the test. The root is captured by value because such a thread may outlive
    // this function.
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
    // One from each of the two walks joined in the record, without and with status.
    EXPECT_EQ(pipes, 2);
    const Record dev = walk("/dev/null", {.with_status = true});
    ASSERT_EQ(dev.entries.size(), 1u);
    EXPECT_EQ(dev.entries[0].kind, WalkKind::Other);
}

TEST(DirWalk, NamesThatAreNotUtf8KeepTheirBytes) {
    TempDir t;
    // Neither name is valid UTF-8: E9 is followed by a space, FF and FE never occur in it, and C3
    // below lacks its continuation byte.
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
    // Only the soft limit is lowered, so it can be raised again without privileges. About 60 spare
    // descriptors cannot cover a chain of 120 folders if each one on the path stays open.
    low.rlim_cur = open_now + 60;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Nothing is asserted until the old limit is back, as an early return would leave the later
    // tests short of descriptors.
    const Record r = walk(t.path());
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(r.end, WalkEnd::Finished);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0].second, EMFILE);
    EXPECT_NE(r.find("sibling"), nullptr);
    // A complete walk would give 122 entries: the root, 120 folders and the sibling. Fewer means
    // the part below the failure was dropped.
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
    // A match at position 0 means the path starts with "shm/", so nothing inside the mount may be
    // reported.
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
    // Declared after the temporary folder and so destroyed before it: the mount is gone when the
    // tree is removed, even if an assertion returns early.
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
}  // namespace tf::platform::walk_record
