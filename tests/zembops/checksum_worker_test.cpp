/*
 * Runs the checksum worker on temporary files and checks the messages it sends: a Progress for
 * each finished file, then a Done with the results. Some tests start it through
 * start_checksum_worker; others call checksum_job with their own channel and flag, so they decide
 * when the cancel comes. A cancelled job still ends with Done, holding just the files finished by
 * then.
 */
#include "zembops/checksum/checksum_worker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include "zembops_test_util.h"

using namespace zembops;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Blocks until Done arrives, which is kept as the last element, or until the channel yields no
// further value. A job that dies early thus gives a shorter list instead of a hang.
std::vector<ChecksumProgress> drain(tf::Receiver<ChecksumProgress>& rx) {
    std::vector<ChecksumProgress> out;
    ChecksumProgress m;
    while (rx.recv(m) == tf::RecvStatus::Value) {
        out.push_back(m);
        if (std::holds_alternative<checksum_msg::Done>(m)) break;
    }
    return out;
}

}  // namespace

TEST(ChecksumWorker, HashesInOrderWithProgressPerFile) {
    zt::TempDir t;
    zt::write_file(t / "a", "abc");
    zt::write_file(t / "b", "hello!");
    auto run = start_checksum_worker({t / "a", t / "b"});
    auto msgs = drain(run.progress);
    ASSERT_EQ(msgs.size(), 3u);
    auto p1 = std::get<checksum_msg::Progress>(msgs[0]);
    EXPECT_EQ(p1.files_done, 1u);
    EXPECT_EQ(p1.files_total, 2u);
    EXPECT_EQ(p1.bytes_done, 3u);
    // 3 + 6 bytes, already complete in the first message: the sizes are summed before hashing
    // starts.
    EXPECT_EQ(p1.bytes_total, 9u);
    auto p2 = std::get<checksum_msg::Progress>(msgs[1]);
    EXPECT_EQ(p2.bytes_done, 9u);
    auto& done = std::get<checksum_msg::Done>(msgs[2]);
    ASSERT_EQ(done.results.size(), 2u);
    EXPECT_EQ(done.results[0].path, t / "a");
    EXPECT_EQ(hex_lower(*done.results[0].digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(done.results[1].digest, std::optional<Digest>(*sha256_file(t / "b")));
}

TEST(ChecksumWorker, AFileThatIsGoneCountsWithoutDigestAndSizeZero) {
    zt::TempDir t;
    zt::write_file(t / "a", "abc");
    auto [tx, rx] = tf::make_channel<ChecksumProgress>();
    // Runs on the test's own thread; the messages wait in the channel until drain reads them.
    checksum_job(std::move(tx), {t / "gone", t / "a"}, make_cancel_flag());
    auto msgs = drain(rx);
    ASSERT_EQ(msgs.size(), 3u);
    auto p1 = std::get<checksum_msg::Progress>(msgs[0]);
    EXPECT_EQ(p1.files_done, 1u);
    EXPECT_EQ(p1.bytes_done, 0u);
    // The missing file adds 0 to the total, yet it counts as done and keeps its place in the
    // results.
    EXPECT_EQ(p1.bytes_total, 3u);
    auto& done = std::get<checksum_msg::Done>(msgs[2]);
    EXPECT_FALSE(done.results[0].digest.has_value());
    EXPECT_TRUE(done.results[1].digest.has_value());
}

TEST(ChecksumWorker, ASetFlagBeforeTheStartGivesAnEmptyDone) {
    zt::TempDir t;
    zt::write_file(t / "a", "abc");
    auto [tx, rx] = tf::make_channel<ChecksumProgress>();
    auto flag = make_cancel_flag();
    flag->store(true);
    checksum_job(std::move(tx), {t / "a"}, flag);
    auto msgs = drain(rx);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(std::get<checksum_msg::Done>(msgs[0]).results.empty());
}

TEST(ChecksumWorker, ACancelDuringAFileDropsThatFileEntirely) {
    zt::TempDir t;
    zt::write_file(t / "first", "abc");
    // Large sparse files (4 GiB each, no blocks): each takes seconds to read, and the worker
    // checks the flag before each 1 MiB read, so the cancel lands inside one of them however
    // late this thread is woken (under Wine a wake-up waits for the shared wineserver).
    std::vector<fs::path> paths{t / "first"};
    for (int i = 0; i < 6; ++i) {
        const fs::path large = t / ("large" + std::to_string(i));
        zt::write_file(large, "");
        // The shift is done in a 64-bit type because 4 << 30 does not fit in an int.
        fs::resize_file(large, std::uintmax_t{4} << 30);
        paths.push_back(large);
    }
    zt::write_file(t / "last", "xyz");
    paths.push_back(t / "last");
    auto [tx, rx] = tf::make_channel<ChecksumProgress>();
    auto flag = make_cancel_flag();
    // The paths are captured by copy, so the test can still compare against its own list.
    std::thread worker([tx = std::move(tx), flag, paths]() mutable { checksum_job(std::move(tx), paths, flag); });
    ChecksumProgress m;
    // Waiting for this message ensures that one result exists before the flag is set.
    ASSERT_EQ(rx.recv(m), tf::RecvStatus::Value);  // the first file is done
    EXPECT_EQ(std::get<checksum_msg::Progress>(m).files_done, 1u);
    flag->store(true);
    std::uint64_t files_done = 1;
    // Ends with the last message still in m, normally Done, and files_done at the last count
    // reported.
    while (rx.recv(m) == tf::RecvStatus::Value && std::holds_alternative<checksum_msg::Progress>(m))
        files_done = std::get<checksum_msg::Progress>(m).files_done;
    worker.join();
    auto* done = std::get_if<checksum_msg::Done>(&m);
    ASSERT_NE(done, nullptr);
    // The files hashed before the cancel, in order and whole; the one it cut is not there.
    ASSERT_EQ(done->results.size(), files_done);
    // There are 8 paths, so at most 6 files may be finished: the cancel came before the last large
    // file was complete.
    ASSERT_LT(files_done, paths.size() - 1);
    for (std::size_t i = 0; i < done->results.size(); ++i) {
        EXPECT_EQ(done->results[i].path, paths[i]);
        EXPECT_TRUE(done->results[i].digest.has_value()) << paths[i];
    }
}

TEST(ChecksumWorker, AnEmptyListGivesDoneAtOnce) {
    auto run = start_checksum_worker({});
    auto msgs = drain(run.progress);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(std::get<checksum_msg::Done>(msgs[0]).results.empty());
}
