/*
 * Lists one remote folder through libssh's SFTP client, turning each row into a RemoteEntry. The
 * folder is opened, read row by row until it ends or a limit is met, then closed, and the names
 * are filtered last. One deadline, fixed before the open, is passed to the call again as rows
 * arrive and also decides how a late failure is worded. The caller gets a full listing or an
 * Error, never a partial one.
 */
#include "remote/sftp_listing.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "remote/remote_names.h"
#include "remote/sftp_link.h"
#include "remote/sftp_status.h"
#include "util/file_time.h"
#include "util/lang.h"

namespace tf {

RemoteEntry remote_entry_from_sftp_attributes(const sftp_attributes_struct& a) {
    RemoteEntry e;
    if (a.name) e.name = a.name;
    if (a.flags & SSH_FILEXFER_ATTR_SIZE) e.size = a.size;
    if (a.flags & SSH_FILEXFER_ATTR_ACMODTIME) e.modified = file_time_from_unix(static_cast<std::int64_t>(a.mtime), 0);
    // Without sent permissions the type is unknown and the entry counts as a file. Mode 0x41ED
    // masks to 0x4000, a folder; a symbolic link, 0xA1FF, masks to 0xA000 and is not one.
    e.is_dir = (a.flags & SSH_FILEXFER_ATTR_PERMISSIONS) && (a.permissions & 0xF000u) == 0x4000u;
    return e;
}

namespace {

Error listing_error(std::string text) { return Error{std::move(text), std::nullopt}; }

Error listing_too_long(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return listing_error(fmt::format(fmt::runtime(tr("La liste du dossier a dure plus de {} secondes",
                                                     "The folder listing took longer than {} seconds")),
                                     seconds));
}

}  // namespace

Result<std::vector<RemoteEntry>> sftp_list_folder(SftpCall& call, const std::string& path,
                                                  const SftpListingLimits& limits) {
    const auto end = std::chrono::steady_clock::now() + limits.time;
    // A failure after the watchdog fired at the listing's end reads as the listing's limit.
    const auto judged = [&](Error e) {
        // Both conditions matter: a call that timed out before the deadline keeps the call's own
        // verdict.
        if (call.timed_out() && std::chrono::steady_clock::now() >= end) return listing_too_long(limits.time);
        return call.judge(std::move(e));
    };
    sftp_session sftp = call.sftp();
    call.renew_before(end);
    sftp_dir dir = sftp_opendir(sftp, path.c_str());
    if (!dir) return std::unexpected(judged(sftp_failure(sftp)));
    call.renew_before(end);
    std::vector<RemoteEntry> entries;
    std::size_t bytes = 0;
    std::optional<Error> over;
    while (sftp_attributes a = sftp_readdir(sftp, dir)) {
        call.renew_before(end);
        bytes += (a->name ? std::strlen(a->name) : 0) + (a->longname ? std::strlen(a->longname) : 0);
        entries.push_back(remote_entry_from_sftp_attributes(*a));
        sftp_attributes_free(a);
        // Checked after the push, so exactly `limits.entries` rows pass and the next one fails.
        // Names dropped at the end still count here.
        if (entries.size() > limits.entries) {
            over = listing_error(fmt::format(fmt::runtime(tr("La liste du dossier depasse {} entrees",
                                                             "The folder listing has more than {} entries")),
                                             limits.entries));
        } else if (bytes > limits.bytes) {
            // Whole MiB, rounded down: 268435456 >> 20 gives 256.
            over = listing_error(fmt::format(
                fmt::runtime(tr("La liste du dossier depasse {} Mio", "The folder listing is larger than {} MiB")),
                limits.bytes >> 20));
        } else if (std::chrono::steady_clock::now() >= end) {
            over = listing_too_long(limits.time);
        }
        if (over) break;
    }
    if (over) {
        (void)sftp_closedir(dir);  // frees the folder's handle; the limit met is the error
        return std::unexpected(std::move(*over));
    }
    // A null row means either the end of the folder or a failed read; only the end-of-file mark
    // tells them apart.
    if (!sftp_dir_eof(dir)) {
        // The error text is taken before the close, whose own request could replace the session's
        // last error.
        Error failed = sftp_failure(sftp);
        sftp_closedir(dir);
        return std::unexpected(judged(std::move(failed)));
    }
    if (sftp_closedir(dir) != 0) return std::unexpected(judged(sftp_failure(sftp)));
    drop_unacceptable_remote_names(entries);
    return entries;
}

}  // namespace tf
