// Copies, moves and checksums where POSIX facilities are the point: permission bits and
// nanosecond times carried over, a move between two file systems (/dev/shm), FIFOs and
// sockets that must never block a job.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "same_device.h"
#include "zembops/checksum/checksum_worker.h"
#include "zembops/copy_move.h"
#include "zembops_test_util.h"

using namespace zembops;
using zt::always;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {}  // namespace

TEST(CopyJob, CopiesAFileWithItsModeAndTimes) {
    zt::TempDir t;
    write_file(t / "src/a.txt", "hello");
    ::chmod((t / "src/a.txt").c_str(), 0640);
    // The first entry is the access time, the second the modification time. They are set after the
    // write, which would otherwise move them, and the 7 ns would be lost by any copy that keeps
    // only microseconds.
    struct timespec times[2] = {{1000000000, 5}, {1200000000, 7}};
    ::utimensat(AT_FDCWD, (t / "src/a.txt").c_str(), times, 0);
    auto run = zt::run_transfer(zt::copy_req({t / "src/a.txt"}, t / "dst"));
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.started()->files_total, 1u);
    EXPECT_EQ(run.started()->bytes_total, 5u);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.finished()->files_done, 1u);
    EXPECT_EQ(run.finished()->error_count, 0u);
    EXPECT_EQ(read_file(t / "dst/a.txt"), "hello");  // the destination folder was created
    struct stat st {};
    ASSERT_EQ(::stat((t / "dst/a.txt").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions to
    // compare with 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    EXPECT_TRUE(fs::exists(t / "src/a.txt"));
    auto progress = run.all<msg::Progress>();
    // One small file gives exactly one progress message, already at its full 5 bytes and naming
    // the source, not the copy.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].current, t / "src/a.txt");
    EXPECT_EQ(progress[0].bytes_done, 5u);
    EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
}

class CrossDevice : public ::testing::Test {
protected:
    // The folders are members, so they exist before this runs. A skip here also skips the test
    // body, because on a single file system a plain rename would do and the copying path would go
    // untested.
    void SetUp() override {
        if (!fs::is_directory("/dev/shm") || same_fs(local.path(), "/dev/shm"))
            GTEST_SKIP() << "/dev/shm is not another file system here";
    }
    zt::TempDir local;
    zt::TempDir shm{"/dev/shm"};
};

// A rename cannot cross file systems, so the move has to copy, put the copy in place and only then
// delete. The unusual mode 0604 shows that permissions survive this path too.
TEST_F(CrossDevice, AMoveCopiesChecksThenRemovesTheSource) {
    write_file(local / "a", std::string(3 << 20, 'x'));
    ::chmod((local / "a").c_str(), 0604);
    auto run = zt::run_transfer(zt::move_req({local / "a"}, shm.path()));
    EXPECT_TRUE(run.errors().empty());
    EXPECT_EQ(run.finished()->files_done, 1u);
    EXPECT_FALSE(fs::exists(local / "a"));
    EXPECT_EQ(read_file(shm / "a"), std::string(3 << 20, 'x'));
    struct stat st {};
    ::stat((shm / "a").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_TRUE(zt::temp_leftovers(shm.path()).empty());
}

TEST_F(CrossDevice, AFolderMovesAndItsEmptiedFoldersAreRemoved) {
    write_file(local / "d/a", "A");
    write_file(local / "d/s/b", "B");
    // The link's target is relative. It must arrive as a link that still reads "a", neither
    // followed into a second file nor rewritten to a full path.
    ASSERT_EQ(::symlink("a", (local / "d/link").c_str()), 0);
    auto run = zt::run_transfer(zt::move_req({local / "d"}, shm.path()));
    EXPECT_TRUE(run.errors().empty());
    EXPECT_FALSE(fs::exists(local / "d"));
    EXPECT_EQ(read_file(shm / "d/s/b"), "B");
    EXPECT_EQ(fs::read_symlink(shm / "d/link"), fs::path("a"));
}

TEST_F(CrossDevice, ReplaceAcrossFileSystemsReplacesAndRemovesTheSource) {
    write_file(local / "a", "new");
    write_file(shm / "a", "old");
    // The scripted answer is given to each question; the single conflict counted below shows that
    // the job asked before it replaced the old file.
    auto run = zt::run_transfer(zt::move_req({local / "a"}, shm.path()), always(ctl::Replace{}));
    EXPECT_EQ(run.conflicts.size(), 1u);
    EXPECT_EQ(read_file(shm / "a"), "new");
    EXPECT_FALSE(fs::exists(local / "a"));
}

TEST_F(CrossDevice, ASourceThatCannotBeRemovedKeepsTheCopyAndReportsTheSource) {
    write_file(local / "a", "A");
    TransferHooks hooks;
    // The hook takes the place of the real removal and fails with EACCES, so the source stays
    // although the copy is complete.
    hooks.remove_source = [](const Path&) -> tf::Result<void> { return std::unexpected(tf::os_error(EACCES)); };
    auto run = zt::run_transfer(zt::move_req({local / "a"}, shm.path()), {}, hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].path, local / "a");
    EXPECT_TRUE(fs::exists(local / "a"));
    EXPECT_EQ(read_file(shm / "a"), "A");
    // Both files now exist, so the item counts neither as done nor as moved. A moved entry would
    // claim that the source is gone.
    EXPECT_EQ(run.finished()->files_done, 0u);
    EXPECT_TRUE(run.moved().empty());
}

TEST_F(CrossDevice, ASourceChangedDuringTheCopyIsKeptAndNothingIsPutInPlace) {
    write_file(local / "a", "AAAA");
    TransferHooks hooks;
    // Runs once the data is copied but before the source is removed. The source grows from 4 to 8
    // bytes, so the copy no longer matches it and must be dropped, temporary file included.
    hooks.after_data_copied = [&](const Path&) -> tf::Result<void> {
        std::ofstream(local / "a", std::ios::app) << "more";
        return {};
    };
    auto run = zt::run_transfer(zt::move_req({local / "a"}, shm.path()), {}, hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(read_file(local / "a"), "AAAAmore");
    EXPECT_FALSE(fs::exists(shm / "a"));
    EXPECT_TRUE(zt::temp_leftovers(shm.path()).empty());
}

// More files in more folders than one batch of removals holds: every copy is in place,
// whole, before its source goes, and every file moves.
TEST_F(CrossDevice, ManyFilesInManyFoldersAllMoveAndEachCopyIsInPlaceBeforeItsSource) {
    constexpr int kFolders = 70, kFiles = 31;  // 2,170 files: past a batch in files and in folders
    // Each file holds its own number, d * 1000 + f, which is unique because f stays below 1000.
    // Folder 69, file 30 holds 69030, so mixed-up copies would show.
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kFiles; ++f)
            write_file(local / "t" / std::to_string(d) / std::to_string(f), std::to_string(d * 1000 + f));
    std::size_t removed = 0, early = 0;
    TransferHooks hooks;
    hooks.remove_source = [&](const Path& source) -> tf::Result<void> {
        // The folder t itself lands in shm, so the path below local is also the path below shm:
        // local/t/69/30 becomes shm/t/69/30.
        const Path copy = shm.path() / fs::relative(source, local.path());
        // This comparison needs the source, so it must come before the removal below. Mismatches
        // are counted rather than asserted, and the test checks the count at the end.
        if (!fs::exists(copy) || read_file(copy) != read_file(source)) ++early;
        ++removed;
        std::error_code ec;
        fs::remove(source, ec);
        if (ec) return std::unexpected(tf::os_error(ec.value()));
        return {};
    };
    auto run = zt::run_transfer(zt::move_req({local / "t"}, shm.path()), {}, hooks);
    EXPECT_TRUE(run.errors().empty());
    EXPECT_EQ(early, 0u);
    // One call for each of the 2,170 files and none more: the emptied folders are gone as well,
    // but they do not pass through this hook.
    EXPECT_EQ(removed, std::size_t{kFolders * kFiles});
    EXPECT_EQ(run.finished()->files_done, std::uint64_t{kFolders * kFiles});
    EXPECT_FALSE(fs::exists(local / "t"));
    EXPECT_EQ(read_file(shm / "t/69/30"), "69030");
    EXPECT_TRUE(zt::temp_leftovers(shm.path()).empty());
}

// There is no data to copy from a FIFO, and a rename does not reach another file system. The item
// gets an error and the FIFO stays where it was.
TEST_F(CrossDevice, AFifoCannotChangeFileSystems) {
    ASSERT_EQ(::mkfifo((local / "fifo").c_str(), 0600), 0);
    auto run = zt::run_transfer(zt::move_req({local / "fifo"}, shm.path()));
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_TRUE(zt::exists_nofollow(local / "fifo"));
}

TEST(SpecialFiles, FifosAndSocketsGiveAnItemErrorInsteadOfBlocking) {
    zt::TempDir t;
    write_file(t / "src/d/a", "A");
    ASSERT_EQ(::mkfifo((t / "src/d/fifo").c_str(), 0600), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sp = (t / "src/d/sock").string();
    // sun_path is a fixed array, so the length is checked before the copy; strictly less leaves
    // room for the closing zero byte.
    ASSERT_LT(sp.size(), sizeof(addr.sun_path));
    ::strcpy(addr.sun_path, sp.c_str());
    // The bind is what creates the socket file in the folder. The socket is not listening, and the
    // copy must not try to read from it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The FIFO is reached twice, once inside the folder and once as a selected item. With the
    // socket that makes three errors, while the plain file beside them is still copied.
    auto run = zt::run_transfer(zt::copy_req({t / "src/d", t / "src/d/fifo"}, t / "dst"));
    ::close(sock);
    EXPECT_EQ(run.errors().size(), 3u);  // fifo and socket inside, the selected fifo
    EXPECT_EQ(read_file(t / "dst/d/a"), "A");
    EXPECT_FALSE(zt::exists_nofollow(t / "dst/d/fifo"));
    EXPECT_FALSE(zt::exists_nofollow(t / "dst/fifo"));
}

TEST(ChecksumWorker, AFifoOrAFolderGetsNoDigestAndTheWorkerGoesOn) {
    zt::TempDir t;
    // A FIFO with a writer that never writes: reading it would wait for ever.
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
    // Opened for both reading and writing, a FIFO does not wait for another end on Linux. Keeping
    // w open until the worker ends means that a reader would block rather than see the end of the
    // data.
    int w = ::open((t / "fifo").c_str(), O_RDWR);
    ASSERT_GE(w, 0);
    fs::create_directory(t / "folder");
    zt::write_file(t / "file", "abc");
    auto run = start_checksum_worker({t / "fifo", t / "folder", t / "file"});
    std::optional<checksum_msg::Done> done;
    ChecksumProgress m;
    // The bound applies to each message, not to the whole run. The loop also ends when the channel
    // closes without Done, which the check below then reports.
    while (!done && run.progress.recv_for(m, 60s) == tf::RecvStatus::Value)
        if (auto* d = std::get_if<checksum_msg::Done>(&m)) done = std::move(*d);
    ::close(w);
    ASSERT_TRUE(done.has_value()) << "the worker did not end";
    // One result for each path, in the order given, even for the two that have no digest.
    ASSERT_EQ(done->results.size(), 3u);
    EXPECT_FALSE(done->results[0].digest.has_value());
    EXPECT_FALSE(done->results[1].digest.has_value());
    EXPECT_TRUE(done->results[2].digest.has_value());
}
