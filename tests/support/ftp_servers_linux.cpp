#include "ftp_servers.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "files.h"
#include "process.h"

namespace tf::test {
namespace {

using namespace std::chrono_literals;

// Waits until the server at `port` greets with 220 (or `child` ended): true when it did.
// `ours` tells this server from another test's that took the port between its choosing
// and this start (this one then fails to bind and ends): by its own banner or log line.
bool wait_for_greeting(std::uint16_t port, Child& child, std::chrono::seconds limit,
                       const std::function<bool(std::string_view greeting)>& ours) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!child.running()) return false;
        auto s = platform::TcpStream::connect("127.0.0.1", port, 1000ms);
        if (s) {
            char buf[256];
            auto got = s->read_some(buf, sizeof buf, 2000ms);
            if (got && *got >= 3 && std::string_view(buf, 3) == "220" && ours(std::string_view(buf, *got))) return true;
        }
        // Not up yet: wait for the child a little before the next attempt.
        child.wait_for(50ms);
    }
    return false;
}

class ChildFtpServer : public FtpServer {
public:
    void give_to_server(const std::filesystem::path& top) const override {
        struct stat st {};
        if (::stat(files.c_str(), &st) != 0) throw std::runtime_error("cannot read " + files.string());
        if (::lchown(top.c_str(), st.st_uid, st.st_gid) != 0) throw std::runtime_error("chown " + top.string());
        for (const auto& e : std::filesystem::recursive_directory_iterator(top))
            if (::lchown(e.path().c_str(), st.st_uid, st.st_gid) != 0)
                throw std::runtime_error("chown " + e.path().string());
    }
    std::unique_ptr<TempDir> work;
    std::unique_ptr<Child> child;
};

// Starts the server's command with its logs in the work folder; true once it greets.
// Then fills the location of the server.
bool start_child(ChildFtpServer& s, std::vector<std::string> argv, std::uint16_t port, std::string user,
                 std::string password, std::string root, std::string name,
                 const std::function<bool(std::string_view greeting)>& ours) {
    ChildOptions opt;
    opt.argv = std::move(argv);
    opt.stdout_file = (s.work->path() / "out.log").string();
    opt.stderr_file = (s.work->path() / "err.log").string();
    s.child = std::make_unique<Child>(opt);
    if (!wait_for_greeting(port, *s.child, 30s, ours)) return false;
    s.location.host = "127.0.0.1";
    s.location.port = port;
    s.location.username = std::move(user);
    s.location.password = std::move(password);
    s.location.root_path = root;
    s.location.protocol = RemoteProtocol::Ftp;
    s.remote_root = std::move(root);
    s.name = std::move(name);
    return true;
}

}  // namespace

void bypass_proxies_for_loopback() {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
}

std::unique_ptr<FtpServer> start_pyftpdlib(const std::filesystem::path& work) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto s = std::make_unique<ChildFtpServer>();
        s->work = std::make_unique<TempDir>(work);
        s->files = s->work->path() / "files";
        std::filesystem::create_directories(s->files);
        const std::uint16_t port = free_tcp_port();
        // pyftpdlib logs this line once it listens.
        const std::string listening = ">>> starting FTP server on 127.0.0.1:" + std::to_string(port) + ",";
        const std::filesystem::path log = s->work->path() / "err.log";
        if (!start_child(*s,
                         {"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-w",
                          "-d", s->files.string(), "-u", "tester", "-P", "secret pass"},
                         port, "tester", "secret pass", "/", "pyftpdlib",
                         [&](std::string_view) { return read_file(log).find(listening) != std::string::npos; }))
            continue;
        return s;
    }
    throw std::runtime_error("pyftpdlib did not start");
}

std::unique_ptr<FtpServer> start_vsftpd(const std::filesystem::path& work) {
    std::filesystem::create_directories("/var/run/vsftpd/empty");
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto s = std::make_unique<ChildFtpServer>();
        s->work = std::make_unique<TempDir>(work);
        const auto root = s->work->path() / "root";
        s->files = root / "pub";
        std::filesystem::create_directories(s->files);
        ::chmod(root.c_str(), 0755);
        // /noread: a folder the server's user may not enter nor read.
        std::filesystem::create_directories(root / "noread");
        ::chmod((root / "noread").c_str(), 0);
        // The anonymous user writes in pub; the root above it stays read-only.
        const passwd* ftp = ::getpwnam("ftp");
        if (!ftp || ::chown(s->files.c_str(), ftp->pw_uid, ftp->pw_gid) != 0)
            throw std::runtime_error("vsftpd needs the system user ftp (the vsftpd package makes it)");
        const std::uint16_t port = free_tcp_port();
        const std::uint16_t pasv = free_tcp_port();
        // A greeting of this server's own.
        const std::string banner = "test server " + s->work->path().filename().string();
        const int pasv_max = std::min(65535, pasv + 40);
        const auto conf = s->work->path() / "vsftpd.conf";
        {
            std::ofstream c(conf);
            c << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port
              << "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                 "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                 "anon_umask=022\nno_anon_password=YES\nanon_root="
              << root.string() << "\npasv_enable=YES\npasv_min_port=" << pasv << "\npasv_max_port=" << pasv_max
              << "\nftpd_banner=" << banner
              << "\nsecure_chroot_dir=/var/run/vsftpd/empty\nseccomp_sandbox=NO\nisolate=NO\n"
                 "isolate_network=NO\nxferlog_enable=NO\nuse_localtime=NO\n";
        }
        if (!start_child(*s, {"/usr/sbin/vsftpd", conf.string()}, port, "anonymous", "", "/pub", "vsftpd",
                         [&](std::string_view greeting) { return greeting.find(banner) != std::string_view::npos; }))
            continue;
        return s;
    }
    throw std::runtime_error("vsftpd did not start");
}

}  // namespace tf::test
