#pragma once
// The servers of the remote tests for programs that cannot start them: the Windows test
// programs run under Wine, where sshd, pyftpdlib, vsftpd, Apache and rclone (Linux programs
// with Linux set-ups) cannot be started. tf_server_host (tests/server_host.cpp), a Linux
// program, starts the program under test with TF_TEST_SERVER_HOST="<port> <token>" in its
// environment and listens on that loopback port: a connection that shows the token may ask
// for servers, which the host starts with the fixtures of the Linux tests (sshd_server.h,
// ftp_servers.h, webdav_servers.h, sftp_rclone.h) and stops when asked, and in any case once
// the program has ended.
//
// A request or a reply is one line: a word, then "key=value" fields separated by blanks,
// each value percent-encoded so that it holds no blank, '=', '%' or control character.
// Requests: "hello" (token), "start" (kind: sshd, pyftpdlib, vsftpd, apache, rclone-webdav,
// rclone-sftp, and the kind's options), "stop" (id), "give" (id, path, recursive),
// "sessions" (id), "signal" (id, signal), "keygen" (name, type), "fingerprint" (path),
// "hash_hosts" (text). Replies: "ok" with the fields asked for, or "error" with a text.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tcp.h"
#include "util/error.h"

namespace tf::test {

inline constexpr const char* kServerHostVariable = "TF_TEST_SERVER_HOST";

using HostFields = std::map<std::string, std::string>;

struct HostMessage {
    std::string word;
    HostFields fields;
};

// The line of a message, '\n' included.
std::string host_message_line(const HostMessage& message);
// The message of a line (without its '\n'); nullopt for one that is not of that form.
std::optional<HostMessage> parse_host_message(std::string_view line);

// The next line from `stream` without its '\n'. `limit` is how long the peer may stay
// silent; "" when the peer closed before a line began.
Result<std::string> read_host_line(platform::TcpStream& stream, std::chrono::milliseconds limit);

// Asks the host this process was started by (over one connection for the whole process)
// and returns the fields of its "ok". Throws std::runtime_error when there is no host, the
// connection fails, or the host answers "error".
HostFields ask_server_host(const std::string& word, const HostFields& fields = {});

}  // namespace tf::test
