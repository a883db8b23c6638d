#include "remote/sftp_status.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <array>

#include "util/lang.h"

namespace tf {
namespace {

// The prefixes the client puts before a server's message when it passes a refusal on.
constexpr std::array<std::string_view, 2> kServerMessagePrefixes = {"SFTP server: ", "Error reading file: "};

std::string_view server_message_of(std::string_view client_text) {
    for (std::string_view prefix : kServerMessagePrefixes)
        if (client_text.starts_with(prefix)) return client_text.substr(prefix.size());
    return client_text;
}

}  // namespace

std::string sftp_status_words(std::uint32_t code) {
    switch (code) {
        case SSH_FX_OK: return "OK";
        case SSH_FX_EOF: return "End of file";
        case SSH_FX_NO_SUCH_FILE: return "No such file";
        case SSH_FX_PERMISSION_DENIED: return "Permission denied";
        case SSH_FX_FAILURE: return "Failure";
        case SSH_FX_BAD_MESSAGE: return "Bad message";
        case SSH_FX_NO_CONNECTION: return "No connection";
        case SSH_FX_CONNECTION_LOST: return "Connection lost";
        case SSH_FX_OP_UNSUPPORTED: return "Operation unsupported";
        default: return "Unknown status " + std::to_string(code);
    }
}

std::string sftp_status_text(std::uint32_t code, std::string_view server_message) {
    std::string out = sftp_status_words(code);
    if (!server_message.empty()) {
        out += ": ";
        out += server_message;
    }
    return out;
}

std::string sftp_failure_text(sftp_session sftp) {
    if (!sftp || !sftp->session) return sftp_session_closed().text;
    ssh_session ssh = sftp->session;
    const char* raw = ssh_get_error(ssh);
    const std::string_view text = raw ? raw : "";
    // A status reply that refused the request leaves "request denied" as the session's
    // error kind; a transport failure or an unexpected reply leaves a fatal one.
    if (ssh_get_error_code(ssh) == SSH_REQUEST_DENIED) {
        const int code = sftp_get_error(sftp);
        if (code > 0) return sftp_status_text(static_cast<std::uint32_t>(code), server_message_of(text));
    }
    if (text.empty()) return std::string(tr("Requete SFTP echouee", "SFTP request failed"));
    return std::string(text);
}

Error sftp_failure(sftp_session sftp) { return Error{sftp_failure_text(sftp), std::nullopt}; }

Error sftp_session_closed() {
    return Error{std::string(tr("Session SFTP fermee", "SFTP session closed")), std::nullopt};
}

}  // namespace tf
