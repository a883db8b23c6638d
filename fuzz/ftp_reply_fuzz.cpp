// FTP replies as the control connection reads them (multi-line ones included), the port
// of a passive reply, and a command line built from the input.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "remote/ftp_client.h"

namespace tf::fuzz {

int ftp_reply(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    std::size_t at = 0;
    FtpLineReader reader([&](void* buf, std::size_t n) -> Result<std::size_t> {
        // Short reads, as a network gives them: at most 7 bytes at a time.
        const std::size_t k = std::min({n, text.size() - at, std::size_t{7}});
        std::memcpy(buf, text.data() + at, k);
        at += k;
        return k;
    });
    for (int i = 0; i < 64; ++i) {
        auto reply = read_ftp_reply(reader);
        if (!reply) break;
        check(reply->code >= 0 && reply->code <= 999, "a reply code is not three digits");
        (void)ftp_passive_port(reply->text);  // any port or none: it must only not crash
    }
    const auto parts = fields(text, 2);
    if (auto line = ftp_command_line(parts[0], parts[1]))
        check(line->find_first_of("\r\n") == line->size() - 2 && line->ends_with("\r\n"),
              "a command line holds a line break before its end");
    return 0;
}

}  // namespace tf::fuzz
