/*
 * Frames raw SFTP traffic on a session's channel: it numbers requests, writes packed bytes out
 * whole, and cuts the incoming stream back into single replies. ReplyReader keeps the bytes
 * between start_ and end_ across calls, since one read may bring several replies or part of one.
 */
#include "remote/sftp_packets.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cstring>
#include <optional>

#include "remote/sftp_status.h"
#include "util/lang.h"

namespace tf::sftp_packets {

std::uint32_t next_id(sftp_session sftp) { return ++sftp->id_counter; }

Error unexpected_reply() {
    return Error{std::string(tr("Reponse SFTP inattendue", "Unexpected SFTP reply")), std::nullopt};
}

Error status_error(const unsigned char* p, std::uint32_t len) {
    // The code sits at offset 5, after the type byte and the id; a reply too short to hold it
    // counts as a plain failure.
    const std::uint32_t code = len >= 9 ? get_u32(p + 5) : SSH_FX_FAILURE;
    std::string_view message;
    if (len >= 13) {
        const std::uint32_t text_len = get_u32(p + 9);
        // A text length beyond the reply drops the message but keeps the code: with len 20, at
        // most 7 bytes fit.
        if (text_len <= len - 13) message = {reinterpret_cast<const char*>(p + 13), text_len};
    }
    return Error{sftp_status_text(code, message), std::nullopt};
}

Result<void> write_all(sftp_session sftp, const std::string& out) {
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        const int wrote = ssh_channel_write(sftp->channel, p, static_cast<std::uint32_t>(left));
        // Zero counts as failure too, or the loop would never end.
        if (wrote <= 0) return std::unexpected(sftp_failure(sftp));
        p += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return {};
}

Result<std::pair<const unsigned char*, std::uint32_t>> ReplyReader::next(sftp_session sftp) {
    for (;;) {
        const std::size_t held = end_ - start_;
        if (held >= 4) {
            const std::uint32_t len = get_u32(in_.data() + start_);
            // Nine bytes are the type, the id and one 32-bit field, which callers read without
            // checking again.
            if (len < 9 || len > max_reply_) return std::unexpected(unexpected_reply());
            if (held >= 4 + std::size_t{len}) {
                const unsigned char* reply = in_.data() + start_ + 4;
                start_ += 4 + len;
                return std::pair{reply, len};
            }
        }
        // Room for a whole read after what is held.
        if (start_ > 0) {
            // Moving the bytes overwrites the reply handed out last, which is why it is valid only
            // until the next call.
            std::memmove(in_.data(), in_.data() + start_, held);
            start_ = 0;
            end_ = held;
        }
        const int got =
            ssh_channel_read(sftp->channel, in_.data() + end_, static_cast<std::uint32_t>(in_.size() - end_), 0);
        if (got < 0) return std::unexpected(sftp_failure(sftp));
        // Zero is the end of the channel; any half-received reply is given up.
        if (got == 0) return std::unexpected(sftp_session_closed());
        end_ += static_cast<std::size_t>(got);
    }
}

}  // namespace tf::sftp_packets
