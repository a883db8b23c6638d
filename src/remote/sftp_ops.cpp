#include "remote/sftp_ops.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace tf {
namespace {

Result<void> judged(sftp_session sftp, int rc) {
    if (rc == 0) return {};
    return std::unexpected(sftp_failure(sftp));
}

}  // namespace

Result<void> sftp_create_dir(sftp_session sftp, const std::string& path) {
    if (sftp_mkdir(sftp, path.c_str(), 0777) == 0) return {};
    // When the server answers Failure, the client looks whether the name exists and then
    // reports a code of a later protocol version in its place: the server's status was
    // Failure, and that is what the text says.
    if (sftp_get_error(sftp) == SSH_FX_FILE_ALREADY_EXISTS && ssh_get_error_code(sftp->session) == SSH_REQUEST_DENIED) {
        const char* raw = ssh_get_error(sftp->session);
        std::string_view message = raw ? raw : "";
        if (message.starts_with("SFTP server: ")) message.remove_prefix(13);
        return std::unexpected(Error{sftp_status_text(SSH_FX_FAILURE, message), std::nullopt});
    }
    return std::unexpected(sftp_failure(sftp));
}

Result<void> sftp_remove_file(sftp_session sftp, const std::string& path) {
    return judged(sftp, sftp_unlink(sftp, path.c_str()));
}

Result<void> sftp_remove_dir(sftp_session sftp, const std::string& path) {
    return judged(sftp, sftp_rmdir(sftp, path.c_str()));
}

Result<void> sftp_rename_entry(sftp_session sftp, const std::string& from, const std::string& to) {
    return judged(sftp, ::sftp_rename(sftp, from.c_str(), to.c_str()));
}

}  // namespace tf
