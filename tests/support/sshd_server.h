#pragma once
// An OpenSSH server for tests, started by the fixture on 127.0.0.1 and ::1 on a free port
// and stopped with it: `/usr/sbin/sshd -D -e -f CONF -p PORT -h HOSTKEY`, its own ed25519
// host key, password logins of the set-up script's test account (SFTP only) and an
// authorized-keys file the test can add to. The Windows test programs get theirs from the
// server host (server_host.h), and see its folders through Wine's drive Z:.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote/remote_location.h"

namespace tf::test {

// The account made by scripts/setup.sh and the root-only file holding its password.
inline constexpr const char* kSftpTestUser = "tfsftptest";
inline constexpr const char* kSftpTestPasswordFile = "/var/lib/tarnwickfiler/sftp-test-password";

struct SshdOptions {
    // The server's AuthenticationMethods line ("" leaves the default: any one method).
    std::string authentication_methods;
    // Without it the configuration names no SFTP subsystem and forces no command.
    bool sftp_subsystem = true;
    // Configuration lines written before the fixture's own, so that they win over them
    // (for each keyword the server keeps the first value it reads).
    std::string extra_config;
    // The largest file the server may write (see ChildOptions::file_size_limit).
    std::optional<std::uint64_t> file_size_limit;
};

// "<type> <base64>" of a fresh key pair made by ssh-keygen in `folder` (file `name`); in a
// folder of the server host for the Windows test programs.
struct GeneratedKey {
    std::filesystem::path private_key;
    std::string type;
    std::string base64;
    std::string public_line() const { return type + " " + base64; }
};
GeneratedKey generate_ssh_key(const std::filesystem::path& folder, const std::string& name,
                              const std::string& type = "ed25519");

// "SHA256:..." of a public key file as ssh-keygen -l prints it (the server host's
// ssh-keygen for the Windows test programs).
std::string ssh_keygen_fingerprint(const std::filesystem::path& public_key_file);

// `text` (known-hosts lines) with its written-out host entries hashed by ssh-keygen -H, done
// in `work` (in a folder of the server host for the Windows test programs).
std::string hash_known_hosts_text(const std::filesystem::path& work, const std::string& text);

// What the server's session processes are sent.
enum class SessionSignal {
    Stop,      // they stop answering (SIGSTOP)
    Continue,  // and go on (SIGCONT)
    Kill,      // they end at once (SIGKILL)
};

class SshdServer {
public:
    // Throws std::runtime_error when the server does not come up.
    static std::unique_ptr<SshdServer> start(const SshdOptions& options = {});
    ~SshdServer();

    RemoteLocation location;      // SFTP, host 127.0.0.1, the port, test account, password
    std::filesystem::path files;  // a folder of the test account, as this program sees it
    std::string remote_files;     // the remote path of `files` (the same text on Linux)
    std::filesystem::path work;   // configuration, keys and logs
    GeneratedKey host_key;        // the server's ed25519 host key
    std::uint16_t port = 0;

    // Lets a key log in for the test account.
    void add_authorized_key(const std::string& public_line);
    // The server processes that serve connections now (every process below the listener).
    std::vector<pid_t> session_pids() const;
    // Sends `what` to every session process; the listener is left alone.
    void signal_sessions(SessionSignal what) const;
    // The server's log so far.
    std::string log() const;
    // Makes a file or folder under `files` belong to the test account.
    void give_to_account(const std::filesystem::path& p) const;

    struct Running;  // the server process and what it keeps, on each system

private:
    SshdServer();
    std::unique_ptr<Running> running_;
};

}  // namespace tf::test
