#pragma once
// SFTP packets written on the session's channel and replies read off it by the transfers,
// which keep many requests on their way: the client library hands out only the replies of
// requests it sent itself. Request ids come from the session's own counter, so none meets
// an id of the library's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

struct sftp_session_struct;
using sftp_session = sftp_session_struct*;

namespace tf::sftp_packets {

inline std::uint32_t get_u32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
inline void put_u64(std::string& out, std::uint64_t v) {
    put_u32(out, static_cast<std::uint32_t>(v >> 32));
    put_u32(out, static_cast<std::uint32_t>(v));
}
inline void put_string(std::string& out, std::string_view s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

// The session's next request id.
std::uint32_t next_id(sftp_session sftp);

// "Unexpected SFTP reply" in the interface language.
Error unexpected_reply();

// The refusal a STATUS reply carries: `p` is the reply after its length (type, id, code,
// message...), `len` its length.
Error status_error(const unsigned char* p, std::uint32_t len);

// Writes `out` whole on the session's channel.
Result<void> write_all(sftp_session sftp, const std::string& out);

// Replies read off the session's channel in large pieces, one whole reply at a time.
class ReplyReader {
public:
    // `room`: how much one read of the channel may bring; `max_reply`: the longest reply
    // taken (a longer length is not an SFTP reply).
    ReplyReader(std::size_t room, std::uint32_t max_reply) : in_(room + max_reply), max_reply_(max_reply) {}
    // Reads until one whole reply is in: its bytes after the length (type, id, ...) and
    // their count, valid until the next call. A failure leaves the channel unusable.
    Result<std::pair<const unsigned char*, std::uint32_t>> next(sftp_session sftp);

private:
    std::vector<unsigned char> in_;  // bytes read off the channel: [start_, end_) not yet taken
    std::size_t start_ = 0, end_ = 0;
    std::uint32_t max_reply_;
};

}  // namespace tf::sftp_packets
