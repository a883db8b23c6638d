#pragma once
// A regular file read at any offset (archive readers jump between their directory and
// their members): opened with open_regular_file, so a FIFO or a device is refused before
// any read; reads at an offset leave no shared position behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_ops.h"
#include "util/error.h"

namespace tf::platform {

class PositionalFile {
public:
    PositionalFile() = default;
    static Result<PositionalFile> open(const std::filesystem::path& path);
    // The regular file `name` inside the open folder `folder`, refused as open refuses
    // anything else; a link at the name itself is followed, as open follows one.
    static Result<PositionalFile> open_in(const DirHandle& folder, const std::string& name);

    // The size when it was opened.
    std::uint64_t size() const { return size_; }
    // Reads up to `n` bytes at `offset`; 0 at the end. Interrupted reads are retried.
    Result<std::size_t> read_at(std::uint64_t offset, void* buf, std::size_t n) const;
    // Reads exactly `n` bytes at `offset`; a file that ends before is an error.
    Result<void> read_exact_at(std::uint64_t offset, void* buf, std::size_t n) const;
    // The descriptor, for a library that reads it itself; still owned by this object.
    int fd() const { return file_.fd(); }

private:
    ReadFile file_;
    std::uint64_t size_ = 0;
};

}  // namespace tf::platform
