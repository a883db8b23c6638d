// WebDAV PROPFIND answers (multistatus XML) and the dates and escapes inside them.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "remote/webdav_listing.h"

namespace tf::fuzz {

int webdav_multistatus(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    if (auto entries = webdav_parse_multistatus(text, "/dav/folder/"))
        for (const RemoteEntry& e : *entries)
            check(!e.name.empty() && e.name != "." && e.name != "..", "a listing gave an empty, . or .. name");
    (void)webdav_parse_http_date(text);  // a time or none: it must only not overflow
    (void)webdav_percent_decode(text);   // every input decodes
    return 0;
}

}  // namespace tf::fuzz
