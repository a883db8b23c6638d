#pragma once
// rclone's SFTP server for tests, started on 127.0.0.1 on a free port by the fixture with
// its own home folder, and stopped with it; and a logged-in SFTP session to any test
// server for tests of the session-level functions.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "remote/remote_location.h"

struct ssh_session_struct;
struct sftp_session_struct;

namespace tf::test {

class RcloneSftpServer {
public:
    virtual ~RcloneSftpServer() = default;
    RemoteLocation location;      // host 127.0.0.1, its port, user and password
    std::filesystem::path files;  // the folder the remote path "/" shows, as this program sees it
    std::string remote_root = "/";
    std::string name = "rclone";
};

// `rclone serve sftp --addr 127.0.0.1:PORT --user U --pass P DIR`.
// `file_size_limit`: see ChildOptions::file_size_limit.
std::unique_ptr<RcloneSftpServer> start_rclone_sftp(const std::filesystem::path& work,
                                                    std::optional<std::uint64_t> file_size_limit = std::nullopt);

// A password login and an SFTP session; the server's key is not checked (a test server
// on loopback). Throws when the login fails.
class SftpTestSession {
public:
    explicit SftpTestSession(const RemoteLocation& location);
    ~SftpTestSession();
    SftpTestSession(const SftpTestSession&) = delete;
    SftpTestSession& operator=(const SftpTestSession&) = delete;
    sftp_session_struct* sftp() const { return sftp_; }
    // Whether the server announced the extension in its version answer.
    bool offers(const char* extension) const;

private:
    ssh_session_struct* ssh_ = nullptr;
    sftp_session_struct* sftp_ = nullptr;
};

}  // namespace tf::test
