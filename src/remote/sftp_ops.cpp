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
    return judged(sftp, sftp_mkdir(sftp, path.c_str(), 0777));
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
