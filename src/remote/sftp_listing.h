#pragma once
// The listing of a folder over an SFTP session: OPENDIR, READDIR until the end, CLOSE.
#include <string>
#include <vector>

#include "remote/remote_fs.h"
#include "util/error.h"

struct sftp_attributes_struct;

namespace tf {

class SftpCall;

// One row from the attributes of a directory reading: the size when sent (else 0), the
// modification time when sent, a folder exactly when the type bits of the permissions
// (sent) say so; links are not followed.
RemoteEntry remote_entry_from_sftp_attributes(const sftp_attributes_struct& attributes);

// The folder's entries in the server's order, without "." and ".." and without names
// that could leave the folder. A failure at any request fails the whole listing.
Result<std::vector<RemoteEntry>> sftp_list_folder(SftpCall& call, const std::string& path);

}  // namespace tf
