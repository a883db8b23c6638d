#pragma once
// The listing of a folder over an SFTP session: OPENDIR, READDIR until the end, CLOSE.
#include <chrono>
#include <cstddef>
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

// The bounds of one listing, as a listing over FTP or WebDAV has: a server that never
// ends a folder (or sends one larger than any real folder) gets an error, not the
// program's memory or a wait without end. `bytes` counts the names and long names the
// server sent; `time` bounds the whole listing, each reply still getting the call's limit.
struct SftpListingLimits {
    std::chrono::milliseconds time{300'000};
    std::size_t entries = 1'000'000;
    std::size_t bytes = std::size_t{256} << 20;
};

// The folder's entries in the server's order, without "." and ".." and without names
// that could leave the folder. A failure at any request fails the whole listing, and so
// does a listing that passes one of its limits.
Result<std::vector<RemoteEntry>> sftp_list_folder(SftpCall& call, const std::string& path,
                                                  const SftpListingLimits& limits = {});

}  // namespace tf
