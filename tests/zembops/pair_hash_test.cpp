// The two hashes of a verification: when they run at once, that they really do, and that
// each side's digest and error come back to its own side.
#include "zembops/checksum/pair_hash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "zembops_test_util.h"

using namespace zembops;
using tf::platform::StorageDevice;
using tf::platform::StorageMedia;

// Two reads from one spinning disk must take turns, since its head would jump between them. When
// the storage kind is unknown, the file system number decides: the same number means in turn,
// different numbers mean at once.
TEST(PairHash, TheTwoHashesRunAtOnceOnlyWhereTheReadsDoNotShareADiskHead) {
    const StorageDevice spinning_a{"sda", StorageMedia::Rotational};
    const StorageDevice spinning_b{"sdb", StorageMedia::Rotational};
    const StorageDevice solid_a{"nvme0n1", StorageMedia::NonRotational};
    const StorageDevice solid_b{"nvme1n1", StorageMedia::NonRotational};
    // Memory counts as NonRotational, so memory to memory runs at once even on one file system,
    // where the default-made device below has to wait its turn.
    const StorageDevice memory{"", StorageMedia::NonRotational};
    const StorageDevice unknown{};
    const StorageDevice unknown_disk{"vdq", StorageMedia::Unknown};
    struct Case {
        const char* what;
        HashPlace source, destination;
        bool source_cached;
        bool at_once;
    };
    const Case cases[] = {
        {"one spinning disk, one file system", {1, spinning_a}, {1, spinning_a}, false, false},
        {"two partitions of one spinning disk", {1, spinning_a}, {2, spinning_a}, false, false},
        {"two spinning disks", {1, spinning_a}, {2, spinning_b}, false, true},
        {"one solid disk", {1, solid_a}, {1, solid_a}, false, true},
        {"two solid disks", {1, solid_a}, {2, solid_b}, false, true},
        {"memory to a spinning disk", {1, memory}, {2, spinning_a}, false, true},
        {"memory to memory", {1, memory}, {1, memory}, false, true},
        {"solid to spinning", {1, solid_a}, {2, spinning_a}, false, true},
        {"the source in the cache, one spinning disk", {1, spinning_a}, {1, spinning_a}, true, true},
        {"unknown storage, one file system", {1, unknown}, {1, unknown}, false, false},
        {"unknown storage, two file systems", {1, unknown}, {2, unknown}, false, true},
        {"a disk that does not say, one file system", {1, unknown_disk}, {1, unknown_disk}, false, false},
        {"unknown to a spinning disk, one file system", {1, unknown}, {1, spinning_a}, false, false},
    };
    // The check is an EXPECT and prints the row's text, so one wrong row is named and the rest are
    // still checked.
    for (const auto& c : cases)
        EXPECT_EQ(hash_side_by_side(c.source, c.destination, c.source_cached), c.at_once) << c.what;
}

TEST(PairHash, AtOnceBothHashesAreUnderWayTogetherAndEachDigestIsItsOwn) {
    zt::TempDir t;
    // The files differ in length, 3 MiB and 2 MiB, so a digest handed to the wrong side cannot
    // match by chance.
    zt::write_file(t / "a", zt::random_bytes(3 << 20, 1));
    zt::write_file(t / "b", zt::random_bytes(2 << 20, 2));
    const auto da = sha256_file(t / "a");
    const auto db = sha256_file(t / "b");
    ASSERT_TRUE(da && db);

    PairHasher hasher;
    std::mutex m;
    std::condition_variable cv;
    // Counts starts over all rounds and is guarded by m, because the hook runs once for each hash
    // and the two may run together.
    int started = 0;
    bool met = true;
    // Each hash waits until the other one has started: one after the other, the first
    // would wait out the (generous) bound and `met` would be false.
    hasher.on_hash_start = [&](bool) {
        std::unique_lock lock(m);
        ++started;
        // The start is already counted here, so after a failure the total still comes to 6 and the
        // later rounds do not wait out the bound again.
        if (!met) return;  // already failed: no more waiting
        cv.notify_all();
        // The first hash of a round makes the count odd (1, 3, 5) and waits, which releases m. The
        // second makes it even, wakes the first and passes without waiting.
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return started % 2 == 0; })) met = false;
    };
    for (int round = 0; round < 3; ++round) {
        auto d = hasher.hash(t / "a", t / "b", true);
        ASSERT_TRUE(d.source && d.destination);
        EXPECT_EQ(*d.source, *da);
        EXPECT_EQ(*d.destination, *db);
    }
    EXPECT_TRUE(met);
    EXPECT_EQ(started, 6);

    // One after the other, the same digests.
    hasher.on_hash_start = nullptr;
    // The hook is cleared first, as a hash run alone would wait in it for a partner. The files
    // also change sides, so the source must now give db.
    auto seq = hasher.hash(t / "b", t / "a", false);
    ASSERT_TRUE(seq.source && seq.destination);
    EXPECT_EQ(*seq.source, *db);
    EXPECT_EQ(*seq.destination, *da);
}

TEST(PairHash, EachSidesErrorComesBackOnItsOwnSideInBothModes) {
    zt::TempDir t;
    zt::write_file(t / "a", "data");
    for (bool at_once : {true, false}) {
        // A new hasher for each mode, so nothing from the parallel pass can carry over into the
        // sequential one.
        PairHasher hasher;
        auto src_gone = hasher.hash(t / "missing", t / "a", at_once);
        EXPECT_FALSE(src_gone.source) << at_once;
        // Error 2 is ENOENT on Linux; the text must come from the failed open of the missing
        // source.
        EXPECT_NE(src_gone.source.error().text.find("(os error 2)"), std::string::npos) << src_gone.source.error().text;
        EXPECT_TRUE(src_gone.destination) << at_once;
        auto both_gone = hasher.hash(t / "missing", t / "missing too", at_once);
        EXPECT_FALSE(both_gone.source) << at_once;
        EXPECT_FALSE(both_gone.destination) << at_once;
        // A folder exists but has no bytes to hash, so only the destination fails and the source
        // still gets its digest.
        auto dst_is_a_folder = hasher.hash(t / "a", t.path(), at_once);
        EXPECT_TRUE(dst_is_a_folder.source) << at_once;
        EXPECT_FALSE(dst_is_a_folder.destination) << at_once;
    }
}
