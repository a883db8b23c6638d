#pragma once
// FTP servers for tests, each started on 127.0.0.1 on a free port by the fixture and
// stopped with it: pyftpdlib with a user and password, vsftpd (its own configuration,
// anonymous login answered at USER) over a writable folder, and a scripted server. The
// Windows test programs get pyftpdlib and vsftpd from the server host (server_host.h) and
// see their folders through Wine's drive Z:; the scripted server runs in the program.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tcp.h"
#include "remote/remote_location.h"
#include "temp_dir.h"

namespace tf::test {

// A port no one listens on right now.
std::uint16_t free_tcp_port();

// The system's text for a read of a TCP stream that waited in vain, as the platform's
// streams give it.
std::string tcp_timeout_text();

// Sets NO_PROXY and no_proxy to cover 127.0.0.1 and localhost for this process (the server
// host sets them for the programs it starts).
void bypass_proxies_for_loopback();

// A running FTP server; `files` is the folder that the remote path `remote_root` shows, as
// this program sees it.
class FtpServer {
public:
    virtual ~FtpServer() = default;
    // Makes `top` and everything below it belong to the owner of `files`, as files the
    // server made would (the test made them, as another user).
    virtual void give_to_server(const std::filesystem::path& top) const = 0;
    RemoteLocation location;      // host 127.0.0.1, its port, user and password
    std::filesystem::path files;  // where the server's files are on disk
    std::string remote_root;      // the remote path of `files`
    std::string name;             // for test names
};

// `/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p PORT -w -d DIR -u U -P P`.
std::unique_ptr<FtpServer> start_pyftpdlib(const std::filesystem::path& work);
// `vsftpd CONF`: anonymous login without password, the writable folder /pub, and /noread,
// a folder the server's user may neither enter nor read.
std::unique_ptr<FtpServer> start_vsftpd(const std::filesystem::path& work);

// A server that runs `script` on each accepted control connection, on its own thread.
class ScriptedFtpServer {
public:
    using Script = std::function<void(platform::TcpStream& control, ScriptedFtpServer& server)>;
    explicit ScriptedFtpServer(Script script);
    ~ScriptedFtpServer();
    std::uint16_t port() const { return port_; }
    // Sends a line (CR LF added).
    static void say(platform::TcpStream& s, const std::string& line);
    // Sends bytes as they are.
    static void send_raw(platform::TcpStream& s, const std::string& bytes);
    // The next command line without its line end, recorded in heard(); "" when the
    // client closed or the server is stopping.
    std::string hear(platform::TcpStream& s);
    // Reads until the client closes (or the server stops); the bytes read.
    std::string drain(platform::TcpStream& s);
    bool stopping() const;
    // Every line received, in order, over all connections.
    std::vector<std::string> heard() const;
    // Connections accepted so far.
    int connections() const;
    // A listener for one passive data connection, and its port.
    platform::TcpListener passive_listener();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::uint16_t port_ = 0;
};

}  // namespace tf::test
