#pragma once
// The 7z reader, on libarchive: each call opens the archive file afresh (a regular file
// only), reads with an empty password, and runs under a UTF-8 character locale of the
// calling thread so that every name comes out as UTF-8. The library's refusals of
// encrypted headers and of a compression method it lacks come out in the program's own
// words.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/file_time.h"

namespace tf {

struct SevenZipEntry {
    std::string name;  // as stored, in UTF-8
    bool is_dir = false;
    std::uint64_t size = 0;
    bool size_declared = false;  // the headers give the size (a folder's is 0)
    std::optional<FileTime> modified;
    std::optional<FileTime> accessed;
    std::optional<FileTime> created;
    bool is_link = false;  // a symbolic link; its data is the stored target text
};

// Takes one piece of a member's data.
using ByteSink = std::function<Result<void>(const char* data, std::size_t size)>;

// Every entry of the archive's headers, in the archive's order; no data is decoded.
Result<std::vector<SevenZipEntry>> read_7z_entries(const std::filesystem::path& archive);

// Streams the data of the first entry whose stored name, or failing that whose normalised
// name, is `name`, to `sink`; the data's CRC-32 is checked by the library at its end. An
// error of the sink ends the read and is returned as it is.
Result<void> read_7z_member(const std::filesystem::path& archive, std::string_view name, const ByteSink& sink);

// The data of exactly one entry during a walk. The library checks the entry's CRC-32 at
// its end where the archive stores one; a mismatch is a read error.
class SevenZipDataReader {
public:
    SevenZipDataReader();
    SevenZipDataReader(SevenZipDataReader&&) noexcept;
    SevenZipDataReader& operator=(SevenZipDataReader&&) noexcept;
    ~SevenZipDataReader();

    // Up to `n` bytes; 0 once the entry's data has ended.
    Result<std::size_t> read(void* buf, std::size_t n);
    // Reads what is left of the data and drops it.
    Result<void> discard();

    struct State;

private:
    friend class SevenZipArchive;
    std::unique_ptr<State> s_;
};

enum class WalkStep : std::uint8_t { Continue, Stop };

// One entry of a walk with its data; an error ends the walk and comes back from walk().
using SevenZipStep = std::function<Result<WalkStep>(const SevenZipEntry&, SevenZipDataReader&)>;

// A 7z archive open for one walk over its entries.
class SevenZipArchive {
public:
    SevenZipArchive();
    SevenZipArchive(SevenZipArchive&&) noexcept;
    SevenZipArchive& operator=(SevenZipArchive&&) noexcept;
    ~SevenZipArchive();

    // Opens the file (a regular file only), with an empty password, and reads the headers;
    // encrypted headers and damage are errors here.
    static Result<SevenZipArchive> open(const std::filesystem::path& path);

    // Every entry once, in one pass: the entries with data in the archive's order, each
    // compressed block decoded once from its start, then every entry without data
    // (folders, files declaring 0 bytes) in the archive's order with an empty reader; a
    // file whose size is not declared is read as one with data. What the step
    // leaves of an entry's data is read and dropped before the next entry. Stop from the
    // step ends the walk with Stop; an error of the step ends it with that error; data
    // that cannot be decoded (encrypted, damaged) ends it with the library's text. A
    // compression method the library lacks ends it before the step sees the first entry
    // of such a block, with one text naming the method. Called once.
    Result<WalkStep> walk(const SevenZipStep& step);

    struct State;

private:
    std::unique_ptr<State> s_;
};

}  // namespace tf
