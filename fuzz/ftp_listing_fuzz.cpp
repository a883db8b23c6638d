// FTP listings (LIST output, Unix and DOS forms): every line, and the listing as a whole.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "remote/ftp_listing.h"

namespace tf::fuzz {

int ftp_listing(const std::uint8_t* data, std::size_t size) {
    constexpr std::int64_t kNow = 1'700'000'000;  // 2023-11-14
    const std::string_view text = as_text(data, size);
    for (const RemoteEntry& e : parse_ftp_listing(text, kNow))
        check(!e.name.empty() && e.name != "." && e.name != "..", "a listing gave an empty, . or .. name");
    // One line gives its name as it stands (the listing leaves out the names it cannot take).
    (void)parse_ftp_list_line(text.substr(0, text.find('\n')), kNow);
    return 0;
}

}  // namespace tf::fuzz
