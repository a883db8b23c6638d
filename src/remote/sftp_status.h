#pragma once
// The texts of failed SFTP requests: the status of the server's reply in words and the
// message the server sent with it, or the client's own text when no status came back.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"

struct sftp_session_struct;
using sftp_session = sftp_session_struct*;

namespace tf {

// The words for a status code of SFTP version 3 ("No such file" for 2, ...); a code
// outside 0 to 8 gives "Unknown status N".
std::string sftp_status_words(std::uint32_t code);

// "<status in words>: <server's message>" (the message alone is left out when empty).
std::string sftp_status_text(std::uint32_t code, std::string_view server_message);

// The text of the session's last failure: a refusal by the server as sftp_status_text,
// anything else (a lost connection, an unexpected reply) as the client's own text.
std::string sftp_failure_text(sftp_session sftp);
Error sftp_failure(sftp_session sftp);
// "SFTP session closed": the server ended the session.
Error sftp_session_closed();

}  // namespace tf
