// The SFTP session of the session-level tests, on every system the SSH library runs on.
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <stdexcept>

#include "sftp_rclone.h"

namespace tf::test {

SftpTestSession::SftpTestSession(const RemoteLocation& location) {
    ssh_ = ssh_new();
    if (!ssh_) throw std::runtime_error("ssh_new failed");
    unsigned port = location.port;
    ssh_options_set(ssh_, SSH_OPTIONS_HOST, location.host.c_str());
    ssh_options_set(ssh_, SSH_OPTIONS_PORT, &port);
    ssh_options_set(ssh_, SSH_OPTIONS_USER, location.username.c_str());
    // No user configuration file: the test sees the library's defaults.
    bool no_config = false;
    ssh_options_set(ssh_, SSH_OPTIONS_PROCESS_CONFIG, &no_config);
    // One acknowledged write at a time: without it each small write waits for a delayed
    // acknowledgement.
    int nodelay = 1;
    ssh_options_set(ssh_, SSH_OPTIONS_NODELAY, &nodelay);
    auto fail = [this](const char* step) {
        const std::string text = std::string(step) + ": " + ssh_get_error(ssh_);
        this->~SftpTestSession();
        throw std::runtime_error(text);
    };
    if (ssh_connect(ssh_) != SSH_OK) fail("connect");
    if (ssh_userauth_password(ssh_, nullptr, location.password.c_str()) != SSH_AUTH_SUCCESS) fail("login");
    sftp_ = sftp_new(ssh_);
    if (!sftp_ || sftp_init(sftp_) != SSH_OK) fail("sftp");
}

SftpTestSession::~SftpTestSession() {
    if (sftp_) sftp_free(sftp_);
    sftp_ = nullptr;
    if (ssh_) {
        ssh_disconnect(ssh_);
        ssh_free(ssh_);
    }
    ssh_ = nullptr;
}

bool SftpTestSession::offers(const char* extension) const {
    for (unsigned i = 0; i < sftp_extensions_get_count(sftp_); ++i)
        if (std::string(sftp_extensions_get_name(sftp_, i)) == extension) return true;
    return false;
}

}  // namespace tf::test
