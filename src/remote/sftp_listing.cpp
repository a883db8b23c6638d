#include "remote/sftp_listing.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "remote/remote_names.h"
#include "remote/sftp_link.h"
#include "remote/sftp_status.h"
#include "util/file_time.h"

namespace tf {

RemoteEntry remote_entry_from_sftp_attributes(const sftp_attributes_struct& a) {
    RemoteEntry e;
    if (a.name) e.name = a.name;
    if (a.flags & SSH_FILEXFER_ATTR_SIZE) e.size = a.size;
    if (a.flags & SSH_FILEXFER_ATTR_ACMODTIME) e.modified = file_time_from_unix(static_cast<std::int64_t>(a.mtime), 0);
    e.is_dir = (a.flags & SSH_FILEXFER_ATTR_PERMISSIONS) && (a.permissions & 0xF000u) == 0x4000u;
    return e;
}

Result<std::vector<RemoteEntry>> sftp_list_folder(SftpCall& call, const std::string& path) {
    sftp_session sftp = call.sftp();
    sftp_dir dir = sftp_opendir(sftp, path.c_str());
    if (!dir) return std::unexpected(call.judge(sftp_failure(sftp)));
    call.renew();
    std::vector<RemoteEntry> entries;
    while (sftp_attributes a = sftp_readdir(sftp, dir)) {
        call.renew();
        entries.push_back(remote_entry_from_sftp_attributes(*a));
        sftp_attributes_free(a);
    }
    if (!sftp_dir_eof(dir)) {
        Error failed = sftp_failure(sftp);
        sftp_closedir(dir);
        return std::unexpected(call.judge(std::move(failed)));
    }
    if (sftp_closedir(dir) != 0) return std::unexpected(call.judge(sftp_failure(sftp)));
    drop_unacceptable_remote_names(entries);
    return entries;
}

}  // namespace tf
