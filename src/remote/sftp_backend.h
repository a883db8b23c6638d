#pragma once
// The SFTP backend: one SSH connection with its SFTP session (an SftpLink), every
// operation a blocking call run under the link's lock and reply watchdog.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "remote/host_key.h"
#include "remote/remote_fs.h"
#include "remote/remote_location.h"
#include "remote/sftp_link.h"
#include "remote/sftp_listing.h"
#include "util/error.h"

namespace tf {

class SftpBackend final : public RemoteFs {
public:
    explicit SftpBackend(std::unique_ptr<SftpLink> link, SftpListingLimits listing = {})
        : link_(std::move(link)), listing_(listing) {}
    SftpLink& link() { return *link_; }

    Result<std::vector<RemoteEntry>> list_dir(const std::string& path) override;
    Result<void> create_dir(const std::string& path) override;
    Result<void> remove_file(const std::string& path) override;
    Result<void> remove_dir(const std::string& path) override;
    Result<void> rename(const std::string& from, const std::string& to) override;
    TransferOutcome download_into(const std::string& remote_path, const DownloadSink& sink,
                                  const std::shared_ptr<ProgressCounter>& progress,
                                  const SharedJobControl& control) override;
    TransferOutcome upload(const std::filesystem::path& local_path, const std::string& remote_path,
                           const std::shared_ptr<ProgressCounter>& progress, const SharedJobControl& control) override;
    Result<void> remove_tree(const std::string& path, bool is_dir) override;
    // The files overlapped (see sftp_upload_files).
    TransferOutcome upload_run(UploadRun& run, const SharedJobControl& control) override;

private:
    std::unique_ptr<SftpLink> link_;
    SftpListingLimits listing_;
};

struct SftpConnectOptions {
    // nullopt: known_hosts_file_path().
    std::optional<std::filesystem::path> known_hosts;
    // The bound on the TCP connect, the handshake, the login and the SFTP start; the time
    // a host-key question waits for its answer is not counted.
    std::chrono::milliseconds limit{15'000};
    // The bounds of every listing over the connection.
    SftpListingLimits listing;
};

// Connects to the location's host and port, checks the server's key against the
// known-hosts file (asking `callback` about a new or changed key; without one such a key
// is refused) before the password is sent, logs in by password, and starts SFTP. Errors
// are the SSH and SFTP clients' texts, "Authentication refused" / "Authentification
// refusee" for a login the server does not accept, and "Connection timed out" / "Delai de
// connexion depasse" past the limit.
Result<std::unique_ptr<RemoteFs>> sftp_connect(const RemoteLocation& location, HostKeyCallback callback = {},
                                               const SftpConnectOptions& options = {});

}  // namespace tf
