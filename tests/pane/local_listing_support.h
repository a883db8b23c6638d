#pragma once
// The local listing tests' helpers: failures injected into the platform's listing for the
// life of a guard, rows by name, and the time the tests give their items.
#include <cstdint>
#include <map>
#include <string>

#include "pane/listing_rows.h"
#include "platform/dir_listing.h"
#include "util/file_time.h"

namespace tf::test {

struct FaultGuard {
    explicit FaultGuard(platform::DirListingFaults f) { platform::set_dir_listing_faults(std::move(f)); }
    ~FaultGuard() { platform::set_dir_listing_faults(std::nullopt); }
};

inline std::map<std::string, FileEntry> by_name(const Listing& rows) {
    std::map<std::string, FileEntry> m;
    for (const auto r : rows) m[std::string(r.name)] = r.entry();
    return m;
}

inline constexpr std::int64_t kSec = 1700000000;
inline constexpr long kNsec = 123456789;
inline constexpr FileTime kTime = 133444736001234567ull;  // (kSec + 11644473600) * 10^7 + kNsec / 100

}  // namespace tf::test
