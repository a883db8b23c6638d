// The servers of the remote tests in the Windows test programs: each is started by the
// server host (server_host.h) on the Linux side of Wine, with the fixtures the Linux tests
// use, and stopped when dropped. Its folders are Linux paths, which this program reaches
// through Wine's drive Z: (the whole Linux file system).
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/files.h"
#include "support/ftp_servers.h"
#include "support/server_host.h"
#include "support/sftp_rclone.h"
#include "support/sshd_server.h"
#include "support/webdav_servers.h"
#include "util/path_utf8.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// A Linux path as this program sees it.
fs::path seen(const std::string& linux_path) {
    // "/tmp/a" becomes "Z:\tmp\a". The path must be absolute: without its leading '/' the result
    // would be relative to the drive's current folder.
    std::string text = "Z:" + linux_path;
    for (char& c : text)
        if (c == '/') c = '\\';
    return path_from_utf8(text);
}

// The Linux path of a path on drive Z:.
std::string linux_path_of(const fs::path& p) {
    std::string text = path_utf8(p);
    // Another drive has no Linux path that follows from its text alone, so it is refused instead
    // of sent to the host.
    if (text.size() < 2 || (text[0] != 'Z' && text[0] != 'z') || text[1] != ':')
        throw std::runtime_error("not a path of the server host: " + text);
    // The inverse of `seen`: "Z:\tmp\a" becomes "/tmp/a".
    text.erase(0, 2);
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// The host's answers are text fields. A missing one throws from `at`, and a port that is not a
// number throws from stoul, so no half-filled location is returned.
RemoteLocation location_of(const HostFields& f, RemoteProtocol protocol) {
    RemoteLocation l;
    l.host = f.at("host");
    l.port = static_cast<std::uint16_t>(std::stoul(f.at("port")));
    l.username = f.at("username");
    l.password = f.at("password");
    l.root_path = f.at("root_path");
    l.insecure_http = f.at("insecure_http") == "1";
    l.protocol = protocol;
    return l;
}

// A server of the host, stopped when dropped.
struct Lease {
    // The name the host gave the server in its answer to "start"; later requests about that server
    // carry it.
    std::string id;
    explicit Lease(std::string i) : id(std::move(i)) {}
    ~Lease() {
        try {
            // An exception that left a destructor would end the test program, so a failed request
            // is swallowed.
            ask_server_host("stop", {{"id", id}});
        } catch (const std::exception&) {
            // The host stops it with the rest once this program has ended.
        }
    }
    // A copy would stop the same server twice. With no move constructor either, a Lease has to be
    // built in place.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
};

// `p` must lie on drive Z:, or linux_path_of throws before the host is asked.
void give(const std::string& id, const fs::path& p, bool recursive) {
    ask_server_host("give", {{"id", id}, {"path", linux_path_of(p)}, {"recursive", recursive ? "1" : "0"}});
}

class HostedFtpServer final : public FtpServer {
public:
    explicit HostedFtpServer(std::string id) : lease(std::move(id)) {}
    void give_to_server(const fs::path& top) const override { give(lease.id, top, true); }
    Lease lease;
};

std::unique_ptr<FtpServer> start_ftp(const std::string& kind) {
    HostFields f = ask_server_host("start", {{"kind", kind}});
    // The lease is taken before the other fields are read, so the server is stopped even if one of
    // them is missing.
    auto s = std::make_unique<HostedFtpServer>(f.at("id"));
    s->location = location_of(f, RemoteProtocol::Ftp);
    s->files = seen(f.at("files"));
    s->remote_root = f.at("remote_root");
    s->name = f.at("name");
    return s;
}

class HostedWebDavServer final : public WebDavServer {
public:
    explicit HostedWebDavServer(std::string id) : lease(std::move(id)) {}
    // Keeps the server running exactly as long as this object lives.
    Lease lease;
};

std::unique_ptr<WebDavServer> start_webdav(const std::string& kind) {
    HostFields f = ask_server_host("start", {{"kind", kind}});
    auto s = std::make_unique<HostedWebDavServer>(f.at("id"));
    s->location = location_of(f, RemoteProtocol::WebDav);
    s->tls_port = static_cast<std::uint16_t>(std::stoul(f.at("tls_port")));
    // The field is empty for a server without a certificate; `seen` would turn that into a bare
    // "Z:", which looks like a path that is set.
    if (!f.at("ca_file").empty()) s->ca_file = seen(f.at("ca_file"));
    s->files = seen(f.at("files"));
    s->remote_root = f.at("remote_root");
    s->name = f.at("name");
    return s;
}

class HostedRcloneSftp final : public RcloneSftpServer {
public:
    explicit HostedRcloneSftp(std::string id) : lease(std::move(id)) {}
    Lease lease;
};

}  // namespace

// The host set NO_PROXY and no_proxy for this program when it started it.
void bypass_proxies_for_loopback() {}

// The folder argument of these functions goes unused, because the host puts the files where it
// chooses and reports the place.
std::unique_ptr<FtpServer> start_pyftpdlib(const fs::path&) { return start_ftp("pyftpdlib"); }
std::unique_ptr<FtpServer> start_vsftpd(const fs::path&) { return start_ftp("vsftpd"); }
std::unique_ptr<WebDavServer> start_apache_dav(const fs::path&) { return start_webdav("apache"); }
std::unique_ptr<WebDavServer> start_nginx_dav(const fs::path&) { return start_webdav("nginx"); }
std::unique_ptr<WebDavServer> start_lighttpd_dav(const fs::path&) { return start_webdav("lighttpd"); }
std::unique_ptr<WebDavServer> start_rclone_webdav(const fs::path&) { return start_webdav("rclone-webdav"); }

std::unique_ptr<RcloneSftpServer> start_rclone_sftp(const fs::path&, std::optional<std::uint64_t> file_size_limit) {
    HostFields ask{{"kind", "rclone-sftp"}};
    // Without a limit the field is left out, not sent as 0, so the host can tell the two apart.
    if (file_size_limit) ask["file_size_limit"] = std::to_string(*file_size_limit);
    HostFields f = ask_server_host("start", ask);
    auto s = std::make_unique<HostedRcloneSftp>(f.at("id"));
    s->location = location_of(f, RemoteProtocol::Sftp);
    s->files = seen(f.at("files"));
    s->remote_root = f.at("remote_root");
    s->name = f.at("name");
    return s;
}

GeneratedKey generate_ssh_key(const fs::path&, const std::string& name, const std::string& type) {
    HostFields f = ask_server_host("keygen", {{"name", name}, {"type", type}});
    // The key files stay on the Linux side; only the private key's path is translated, while type
    // and key text are taken from the answer.
    return GeneratedKey{seen(f.at("private_key")), f.at("type"), f.at("base64")};
}

std::string ssh_keygen_fingerprint(const fs::path& public_key_file) {
    // Sends a path, not the content, so the key file has to be on drive Z:.
    return ask_server_host("fingerprint", {{"path", linux_path_of(public_key_file)}}).at("fingerprint");
}

std::string hash_known_hosts_text(const fs::path&, const std::string& text) {
    // Here the text itself travels both ways, so no shared file is needed.
    return ask_server_host("hash_hosts", {{"text", text}}).at("text");
}

struct SshdServer::Running {
    // Empty between the constructor and the host's answer, since a Lease cannot exist without an
    // id.
    std::optional<Lease> lease;
};

SshdServer::SshdServer() : running_(std::make_unique<Running>()) {}

std::unique_ptr<SshdServer> SshdServer::start(const SshdOptions& options) {
    HostFields ask{{"kind", "sshd"},
                   {"authentication_methods", options.authentication_methods},
                   {"sftp_subsystem", options.sftp_subsystem ? "1" : "0"},
                   {"extra_config", options.extra_config}};
    if (options.file_size_limit) ask["file_size_limit"] = std::to_string(*options.file_size_limit);
    HostFields f = ask_server_host("start", ask);
    std::unique_ptr<SshdServer> s(new SshdServer());
    // Built in place, as a Lease can be neither copied nor moved. From here on, dropping `s` stops
    // the server.
    s->running_->lease.emplace(f.at("id"));
    s->location = location_of(f, RemoteProtocol::Sftp);
    s->files = seen(f.at("files"));
    s->remote_files = f.at("remote_files");
    // add_authorized_key and log reach into this folder directly through drive Z:, without asking
    // the host.
    s->work = seen(f.at("work"));
    s->host_key = GeneratedKey{seen(f.at("host_key_private")), f.at("host_key_type"), f.at("host_key_base64")};
    s->port = s->location.port;
    return s;
}

// Defined here, where Running is complete, as deleting it through its unique_ptr requires.
SshdServer::~SshdServer() = default;

void SshdServer::add_authorized_key(const std::string& public_line) {
    // Appending keeps the keys added before, and binary mode keeps the line end a bare "\n" on
    // Windows.
    std::ofstream keys(work / "authorized_keys", std::ios::app | std::ios::binary);
    keys << public_line << "\n";
}

std::vector<pid_t> SshdServer::session_pids() const {
    std::vector<pid_t> out;
    // A list such as "412,415" gives two entries and an empty one none. These are Linux process
    // numbers, meaningful to the host and not to Windows calls.
    std::istringstream pids(ask_server_host("sessions", {{"id", running_->lease->id}}).at("pids"));
    std::string one;
    while (std::getline(pids, one, ','))
        if (!one.empty()) out.push_back(static_cast<pid_t>(std::stol(one)));
    return out;
}

void SshdServer::signal_sessions(SessionSignal what) const {
    // Whatever is neither Stop nor Continue is sent as "kill".
    const char* name = what == SessionSignal::Stop ? "stop" : what == SessionSignal::Continue ? "continue" : "kill";
    ask_server_host("signal", {{"id", running_->lease->id}, {"signal", name}});
}

// Read anew at each call, so it shows what sshd has written so far.
std::string SshdServer::log() const { return read_file(work / "sshd.log"); }

// Not recursive: the path itself changes hands, unlike give_to_server, which passes on a whole
// tree.
void SshdServer::give_to_account(const fs::path& p) const { give(running_->lease->id, p, false); }

}  // namespace tf::test
