#pragma once
// The directory operations of an SFTP session: new folder, removals and rename, one
// request each, judged by the status of its reply (see sftp_status.h for the texts).
#include <string>

#include "remote/sftp_status.h"
#include "util/error.h"

namespace tf {

// Folders are made with mode 0777, less the server's umask.
Result<void> sftp_create_dir(sftp_session sftp, const std::string& path);
Result<void> sftp_remove_file(sftp_session sftp, const std::string& path);
Result<void> sftp_remove_dir(sftp_session sftp, const std::string& path);
Result<void> sftp_rename_entry(sftp_session sftp, const std::string& from, const std::string& to);

}  // namespace tf
