// The SHA-256 side files ("<hex>  <name>" and the other forms tools write).
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "zembops/checksum/checksum.h"

namespace tf::fuzz {

int sha256_side_file(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    if (auto digest = zembops::parse_sha256_text(text)) {
        // The digest read back is one that the text holds, in either case.
        const std::string hex = zembops::hex_lower(*digest);
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        check(lower.find(hex) != std::string::npos, "a digest the text does not hold");
    }
    return 0;
}

}  // namespace tf::fuzz
