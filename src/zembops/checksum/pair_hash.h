#pragma once
// The two hashes of a verification: a source and its copy, each through sha256_file.
// They run on two threads at once where the two reads do not compete for one disk head:
// the files lie on two different disks, or both on non-rotational media, or the source
// is wholly in the page cache (its read costs no disk time). Otherwise one after the
// other, the source first.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/storage_media.h"
#include "util/error.h"
#include "zembops/checksum/checksum.h"

namespace zembops {

struct PairDigests {
    tf::Result<Digest> source;
    tf::Result<Digest> destination;
};

// Where a file lies: its file system (device number) and the storage under it.
struct HashPlace {
    std::uint64_t file_system = 0;
    tf::platform::StorageDevice storage;
};

// True when the two files are hashed at once (the rule above). Where either disk is
// unknown, two different file systems count as two disks.
bool hash_side_by_side(const HashPlace& source, const HashPlace& destination, bool source_cached);

// Hashes pairs for one verification pass. The second thread is started on the first
// pair hashed side by side and ends with the hasher; the storage of each file system is
// looked up once.
class PairHasher {
public:
    PairHasher();
    ~PairHasher();
    PairHasher(const PairHasher&) = delete;
    PairHasher& operator=(const PairHasher&) = delete;

    // The choice of hash_side_by_side for these two files.
    bool side_by_side(const std::filesystem::path& source, const std::filesystem::path& destination);
    // Both digests; `at_once`: the source on the second thread while this one hashes
    // the destination (one after the other when no thread can be made).
    PairDigests hash(const std::filesystem::path& source, const std::filesystem::path& destination, bool at_once);

    // Test point: called on the hashing thread as each hash starts (true: the source's).
    std::function<void(bool source)> on_hash_start;

private:
    struct Helper;
    std::unique_ptr<Helper> helper_;
    bool helper_failed_ = false;
    std::map<std::uint64_t, tf::platform::StorageDevice> storage_;
    tf::Result<Digest> hash_one(const std::filesystem::path& path, bool source);
};

}  // namespace zembops
