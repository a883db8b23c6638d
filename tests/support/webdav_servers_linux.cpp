/*
 * Starts Apache, nginx, lighttpd or rclone as a child process that serves a work folder over
 * WebDAV, and returns an object that tells how to reach the server and stops it when dropped. The
 * three web servers share one path: prepare_worker_folders lays out the folders and the password
 * file, a free port is picked, the configuration is written as text, the child is started, and
 * wait_listening with an `ours` check confirms that this very child holds the port. A failed
 * attempt is dropped and repeated from the start, three attempts in all, and the last logs go into
 * the exception. The rclone server arrives running from start_rclone_serve and is only repacked.
 */
#include "webdav_servers.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <stdexcept>

#include "ftp_servers.h"
#include "platform/tcp.h"
#include "process.h"
#include "rclone_serve.h"

namespace tf::test {
namespace {

using namespace std::chrono_literals;

class ChildWebDavServer : public WebDavServer {
public:
    ~ChildWebDavServer() override {
        // Apache's parent stops its workers on SIGTERM.
        if (child && child->running()) {
            child->signal(SIGTERM);
            // The server gets up to 20 s to end while its folder still exists; one that is still
            // running then is left to the destructor of `child`.
            child->wait_for(20s);
        }
    }
    // Declared before `child` and so destroyed after it: the folder must outlast the process that
    // writes in it.
    std::unique_ptr<TempDir> work;
    std::unique_ptr<Child> child;
};

void write_text(const std::filesystem::path& p, const std::string& text) {
    // Replaces what the file held. A failed open leaves the stream in a failed state, so it ends
    // in the throw below too.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// The server's files and lock folder belong to the user the workers run as.
void hand_to_worker_user(const std::filesystem::path& p) {
    // Only root can give files away. Without root the configurations also leave out their user
    // lines, so the workers run as the current user and already own the folders.
    if (::geteuid() != 0) return;
    const passwd* pw = ::getpwnam("www-data");
    if (!pw) throw std::runtime_error("no www-data user");
    // Changes the folder itself, not what is in it, so each folder needs its own call.
    if (::chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown " + p.string());
}

// The work folder of a server whose workers run as www-data: the files under www/dav and
// the folders the server writes in, all theirs, and the password file.
std::unique_ptr<ChildWebDavServer> prepare_worker_folders(const std::filesystem::path& work,
                                                          std::initializer_list<const char*> writable) {
    // `child` stays null until the caller starts one; the destructor checks for that when
    // something below throws.
    auto s = std::make_unique<ChildWebDavServer>();
    s->work = std::make_unique<TempDir>(work);
    const auto root = s->work->path();
    std::filesystem::permissions(root, std::filesystem::perms(0755));
    // The workers' user must pass through the folders above it.
    std::filesystem::permissions(work, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    // The URL path /dav and the folder www/dav match, so a server with www as its document root
    // needs no alias.
    s->files = root / "www" / "dav";
    std::filesystem::create_directories(s->files);
    std::filesystem::permissions(root / "www", std::filesystem::perms(0755));
    hand_to_worker_user(s->files);
    // Names relative to the work folder: "lock" becomes root/lock, owned by the workers because
    // they create files in it while serving.
    for (const char* folder : writable) {
        std::filesystem::create_directories(root / folder);
        hand_to_worker_user(root / folder);
    }
    // -c creates the file and -b takes the password from the command line, so nothing prompts. The
    // password holds a space, an '@' and a ':' to exercise escaping and the split of the Basic
    // login at its first colon. The same pair must be given to describe. A timeout gives nullopt,
    // which also differs from 0 and throws.
    if (run_to_end({"/usr/bin/htpasswd", "-c", "-b", "-m", (root / "htpasswd").string(), "dav-user", "dav p@ss:word"},
                   root / "htpasswd.log") != 0)
        throw std::runtime_error("htpasswd failed");
    // The file keeps its owner, so the workers' user can read it only through the permission for
    // others.
    std::filesystem::permissions(root / "htpasswd", std::filesystem::perms(0644));
    return s;
}

// A test authority and the server's certificate it signs, RSA keys both: Wine's crypt32
// (CryptVerifyCertificateSignatureEx, and CertGetCertificateChain through it) refuses an
// ECDSA signature whose r or s is shorter than 32 bytes, about one signature in 128 (of 300
// P-256 pairs made as these were, the 4 whose server signature was so failed with
// CERT_TRUST_IS_NOT_SIGNATURE_VALID and every other passed); an RSA signature always has
// the key's length (50 RSA pairs all passed).
void make_certificates(const std::filesystem::path& dir) {
    const std::string d = dir.string();
    const auto log = dir / "openssl.log";
    auto ok = [&](std::vector<std::string> argv) {
        if (run_to_end(std::move(argv), log) != 0) throw std::runtime_error("openssl failed, see " + log.string());
    };
    // Clients compare the host with these names, and an address needs an IP entry. The entries go
    // in when the authority signs, through -extfile, because `openssl x509 -req` does not by
    // default take extensions from the request.
    write_text(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // -nodes leaves the key unencrypted; a passphrase prompt would stall an unattended run.
    ok({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key", "-out",
        d + "/ca.pem", "-days", "3", "-subj", "/CN=Tarnwick test authority"});
    ok({"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/server.key", "-out",
        d + "/server.csr", "-subj", "/CN=127.0.0.1"});
    // Needs the authority's pair and the request from the two steps above. -CAcreateserial makes
    // the serial number file, which a new folder lacks.
    ok({"/usr/bin/openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
        "-CAcreateserial", "-out", d + "/server.pem", "-days", "3", "-extfile", d + "/ext.cnf"});
}

// A plain-HTTP location on 127.0.0.1 of the running server.
void describe(WebDavServer& s, std::uint16_t port, std::string user, std::string password, std::string root,
              std::string name) {
    s.location.host = "127.0.0.1";
    s.location.port = port;
    s.location.username = std::move(user);
    s.location.password = std::move(password);
    // Copied, because `root` is moved into remote_root below.
    s.location.root_path = root;
    // The location stands for the plain port; start_apache_dav adds the TLS port and authority
    // file afterwards.
    s.location.insecure_http = true;
    s.location.protocol = RemoteProtocol::WebDav;
    s.remote_root = std::move(root);
    s.name = std::move(name);
}

}  // namespace

std::optional<int> run_to_end(std::vector<std::string> argv, const std::filesystem::path& log,
                              std::chrono::seconds limit) {
    ChildOptions opt;
    opt.argv = std::move(argv);
    opt.stdout_file = log.string();
    // Errors go to a file of their own: openssl.log is joined by openssl.log.err.
    opt.stderr_file = log.string() + ".err";
    Child c(opt);
    return c.wait_for(limit);
}

std::unique_ptr<WebDavServer> start_apache_dav(const std::filesystem::path& work) {
    std::string last_log;
    // A port is free only at the moment it is picked and may be taken before Apache binds it, so
    // each attempt picks new ones.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto s = prepare_worker_folders(work, {"lock"});
        const auto root = s->work->path();
        make_certificates(root);
        const std::uint16_t http = free_tcp_port();
        const std::uint16_t https = free_tcp_port();
        // Neither port is bound yet, so the second call may return the first number again, and
        // Apache cannot listen twice on one address. This uses up an attempt.
        if (http == https) continue;
        const std::string r = root.string();
        const std::string m = "/usr/lib/apache2/modules/";
        std::string conf;
        conf += "ServerRoot \"" + r + "\"\n";
        conf += "ServerName 127.0.0.1\n";
        conf += "Listen 127.0.0.1:" + std::to_string(http) + "\n";
        conf += "Listen 127.0.0.1:" + std::to_string(https) + "\n";
        conf += "PidFile \"" + r + "/httpd.pid\"\n";
        // Keeps Apache's lock files inside the work folder.
        conf += "Mutex file:" + r + " default\n";
        conf += "ErrorLog \"" + r + "/error.log\"\n";
        conf += "LogLevel warn\n";
        // The same condition as in hand_to_worker_user: the workers' user and the folders' owner
        // must agree.
        if (::geteuid() == 0) conf += "User www-data\nGroup www-data\n";
        // "dav" gives `LoadModule dav_module /usr/lib/apache2/modules/mod_dav.so`. It stands
        // before dav_fs, which builds on it.
        for (const char* mod : {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user",
                                "dav", "dav_fs", "ssl", "socache_shmcb"}) {
            conf += "LoadModule " + std::string(mod) + "_module " + m + "mod_" + mod + ".so\n";
        }
        // Two processes of 16 threads give the 32 request workers; raising one number means
        // adjusting the others.
        conf += "StartServers 1\nServerLimit 2\nThreadsPerChild 16\nMaxRequestWorkers 32\n";
        conf += "KeepAliveTimeout 30\nTimeout 60\n";
        conf += "DocumentRoot \"" + r + "/www\"\n";
        // DavLock is the base name of the lock database, which the workers create, so its folder
        // must be theirs.
        conf += "DavLockDB \"" + r + "/lock/DavLock\"\n";
        // Stands outside the virtual host, so the same files and login apply on both ports.
        // Reading needs the login as well as writing.
        conf += "<Directory \"" + r +
                "/www/dav\">\n  Dav On\n  Options None\n  AllowOverride None\n"
                "  AuthType Basic\n  AuthName dav\n  AuthUserFile \"" +
                r +
                "/htpasswd\"\n  Require valid-user\n"
                "</Directory>\n";
        // Only the second port gets a virtual host with TLS; requests to the first fall to the
        // main server and stay plain.
        conf += "<VirtualHost 127.0.0.1:" + std::to_string(https) + ">\n  SSLEngine on\n  SSLCertificateFile \"" + r +
                "/server.pem\"\n  SSLCertificateKeyFile \"" + r + "/server.key\"\n</VirtualHost>\n";
        write_text(root / "httpd.conf", conf);
        ChildOptions opt;
        // -DFOREGROUND keeps Apache from detaching, so the number in its pid file is the child's
        // own.
        opt.argv = {"/usr/sbin/apache2", "-f", (root / "httpd.conf").string(), "-DFOREGROUND"};
        opt.env["APACHE_RUN_DIR"] = r;
        opt.stdout_file = (root / "out.log").string();
        opt.stderr_file = (root / "err.log").string();
        s->child = std::make_unique<Child>(opt);
        // Apache writes its pid file once its listeners are open: this server's number there
        // tells it from another test's server that took a port first.
        const pid_t pid = s->child->pid();
        const auto ours = [&] { return read_file((root / "httpd.pid").string()) == std::to_string(pid) + "\n"; };
        if (!wait_listening(http, *s->child, 30s, ours) || !wait_listening(https, *s->child, 30s, ours)) {
            // err.log has what Apache says before it opens its ErrorLog, error.log what follows.
            // Both are read before `continue` drops `s` and its folder.
            last_log = read_file((root / "err.log").string()) + read_file((root / "error.log").string());
            continue;
        }
        describe(*s, http, "dav-user", "dav p@ss:word", "/dav", "apache");
        s->tls_port = https;
        s->ca_file = root / "ca.pem";
        return s;
    }
    throw std::runtime_error("apache2 did not start: " + last_log);
}

namespace {

// Starts the server's command with its output in the work folder; true once it listens
// on `port` and `ours` tells it from another test's server that took the port first.
bool start_worker_server(ChildWebDavServer& s, std::vector<std::string> argv, std::uint16_t port,
                         const std::function<bool()>& ours, std::string& log) {
    const auto root = s.work->path();
    ChildOptions opt;
    opt.argv = std::move(argv);
    opt.stdout_file = (root / "out.log").string();
    opt.stderr_file = (root / "err.log").string();
    // Stored in `s` before the wait, because nginx's `ours` reads the pid through s.child.
    s.child = std::make_unique<Child>(opt);
    if (wait_listening(port, *s.child, 30s, ours)) return true;
    // Replaces the log of an earlier attempt; the callers then append the server's own error log.
    log = read_file((root / "err.log").string()) + read_file((root / "out.log").string());
    return false;
}

}  // namespace

std::unique_ptr<WebDavServer> start_nginx_dav(const std::filesystem::path& work) {
    std::string last_log;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto s = prepare_worker_folders(work, {"tmp"});
        const auto root = s->work->path();
        const std::string r = root.string();
        const std::uint16_t port = free_tcp_port();
        std::string conf;
        // Without a detached daemon the started process is the master itself, whose pid nginx.pid
        // holds.
        conf += "daemon off;\nworker_processes 1;\n";
        if (::geteuid() == 0) conf += "user www-data www-data;\n";
        conf += "pid " + r + "/nginx.pid;\nerror_log " + r + "/error.log warn;\n";
        // Provides dav_ext_methods, which nginx would otherwise reject as an unknown directive.
        conf += "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n";
        conf += "events { worker_connections 64; }\nhttp {\n  access_log off;\n";
        // Keeps nginx off its built-in temporary folders, which an ordinary user usually cannot
        // write. "proxy" gives `proxy_temp_path` with the folder tmp/proxy.
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += "  " + std::string(t) + "_temp_path " + r + "/tmp/" + t + ";\n";
        conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n";
        // The usual setup: the location written with its trailing '/'.
        conf += "    location /dav/ {\n      root " + r + "/www;\n";
        // PROPFIND and OPTIONS come from the dav-ext module, the others from nginx's own. LOCK and
        // UNLOCK are not listed, so this server offers no locks.
        conf += "      dav_methods PUT DELETE MKCOL COPY MOVE;\n      dav_ext_methods PROPFIND OPTIONS;\n";
        // A size of 0 turns the upload limit off; the default of 1 MB would refuse larger files
        // with status 413.
        conf += "      dav_access user:rw group:rw all:r;\n      client_max_body_size 0;\n";
        conf += "      auth_basic dav;\n      auth_basic_user_file " + r + "/htpasswd;\n    }\n  }\n}\n";
        write_text(root / "nginx.conf", conf);
        // `ours` looks up s->child only when called, since the child does not exist until
        // start_worker_server makes it.
        const std::string pid_file = r + "/nginx.pid";
        // nginx writes its pid file once its listeners are open.
        std::function<bool()> ours = [&] { return read_file(pid_file) == std::to_string(s->child->pid()) + "\n"; };
        // -e names the log for messages from before the configuration is read.
        if (!start_worker_server(*s, {"/usr/sbin/nginx", "-p", r, "-c", r + "/nginx.conf", "-e", r + "/error.log"},
                                 port, ours, last_log)) {
            last_log += read_file(r + "/error.log");
            continue;
        }
        describe(*s, port, "dav-user", "dav p@ss:word", "/dav", "nginx");
        return s;
    }
    throw std::runtime_error("nginx did not start: " + last_log);
}

std::unique_ptr<WebDavServer> start_lighttpd_dav(const std::filesystem::path& work) {
    std::string last_log;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto s = prepare_worker_folders(work, {"tmp", "lock", "logs"});
        const auto root = s->work->path();
        const std::string r = root.string();
        const std::uint16_t port = free_tcp_port();
        std::string conf;
        conf += "server.document-root = \"" + r + "/www\"\n";
        conf += "server.bind = \"127.0.0.1\"\nserver.port = " + std::to_string(port) + "\n";
        // Modules handle a request in this order, so the login is checked before mod_webdav acts.
        conf += "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_webdav\")\n";
        conf += "server.errorlog = \"" + r + "/logs/error.log\"\n";
        conf += "server.upload-dirs = (\"" + r + "/tmp\")\n";
        if (::geteuid() == 0) conf += "server.username = \"www-data\"\nserver.groupname = \"www-data\"\n";
        conf += "auth.backend = \"htpasswd\"\nauth.backend.htpasswd.userfile = \"" + r + "/htpasswd\"\n";
        // Matches "/dav" and "/dav/a.txt" but not "/davos".
        conf += "$HTTP[\"url\"] =~ \"^/dav($|/)\" {\n  webdav.activate = \"enable\"\n";
        // SQLite creates journal files beside the database, so the workers must own the folder and
        // not just the file.
        conf += "  webdav.is-readonly = \"disable\"\n  webdav.sqlite-db-name = \"" + r + "/lock/webdav.db\"\n";
        conf +=
            "  auth.require = ( \"\" => ( \"method\" => \"basic\", \"realm\" => \"dav\", "
            "\"require\" => \"valid-user\" ) )\n}\n";
        write_text(root / "lighttpd.conf", conf);
        // lighttpd logs this line once it listens.
        const std::string log = r + "/logs/error.log";
        // The log lies in this attempt's own folder, so the line cannot come from another test's
        // server.
        std::function<bool()> ours = [&] { return read_file(log).find(") server started (") != std::string::npos; };
        if (!start_worker_server(*s, {"/usr/sbin/lighttpd", "-D", "-f", r + "/lighttpd.conf"}, port, ours, last_log)) {
            last_log += read_file(log);
            continue;
        }
        describe(*s, port, "dav-user", "dav p@ss:word", "/dav", "lighttpd");
        return s;
    }
    throw std::runtime_error("lighttpd did not start: " + last_log);
}

std::unique_ptr<WebDavServer> start_rclone_webdav(const std::filesystem::path& work) {
    RcloneServe r = start_rclone_serve("webdav", work, "rc", "rc-secret");
    // No worker user or retry loop here. The process and its folder move into the common class, so
    // they are stopped and dropped as for the other servers.
    auto s = std::make_unique<ChildWebDavServer>();
    s->work = std::move(r.work);
    s->files = r.files;
    s->child = std::move(r.child);
    // Must repeat the login given to start_rclone_serve. The remote root is "/", as rclone shows
    // `files` itself and not a folder below it.
    describe(*s, r.port, "rc", "rc-secret", "/", "rclone");
    return s;
}

}  // namespace tf::test
