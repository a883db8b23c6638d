#pragma once
// An item's times set by a test: the access and last-write times of the item itself (a
// link is not followed), each system's way (std::filesystem keeps whole seconds only and
// refuses folders under the Windows C runtime).
#include <cstdint>
#include <filesystem>

namespace tf::test {

// Sets both times of `p` to `sec` seconds and `nsec` nanoseconds after 1970-01-01 UTC, to
// the file system's precision (100 ns on Windows, which keeps no time before 1601). False
// when the system refused.
[[nodiscard]] bool set_mtime(const std::filesystem::path& p, std::int64_t sec, long nsec);

}  // namespace tf::test
