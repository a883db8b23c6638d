#pragma once
// A regular file opened for reading: the open never blocks (a FIFO or a device in its
// place is refused before any read), reads after it block as usual, and reads at any
// offset leave no shared position behind. Archive readers read through it.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "util/error.h"

namespace tf::platform {

class RegularFile {
public:
    RegularFile() = default;
    RegularFile(RegularFile&& o) noexcept : fd_(o.fd_), size_(o.size_) { o.fd_ = -1; }
    RegularFile& operator=(RegularFile&& o) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // The size when it was opened.
    std::uint64_t size() const { return size_; }
    // Reads up to `n` bytes at `offset`; 0 at the end. Interrupted reads are retried.
    Result<std::size_t> read_at(std::uint64_t offset, void* buf, std::size_t n) const;
    // Reads exactly `n` bytes at `offset`; a short file is an error with `short_text`.
    Result<void> read_exact_at(std::uint64_t offset, void* buf, std::size_t n, const char* short_text) const;
    // The descriptor, for a library that reads it itself; still owned by this object.
    int fd() const { return fd_; }

private:
    friend Result<RegularFile> open_regular_file(const std::filesystem::path& path);
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Opens without blocking, then checks the type: anything but a regular file (a folder,
// a FIFO, a device, a socket) is an error naming what it is.
Result<RegularFile> open_regular_file(const std::filesystem::path& path);

}  // namespace tf::platform
