/*
 * Runs an sshd as a child process and gives tests a login to it, along with ssh-keygen helpers for
 * keys, fingerprints and hashed host names. A start fills a fresh work folder with host key,
 * configuration and log, launches the server and waits until both the log and a greeting show it
 * is up. Later calls work from that folder or from the child's pid: sessions are looked up anew in
 * /proc below the listener each time, so no list of them is kept.
 */
#include "sshd_server.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "files.h"
#include "ftp_servers.h"  // free_tcp_port
#include "platform/tcp.h"
#include "process.h"
#include "temp_dir.h"

namespace tf::test {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as "", which callers here take as missing: a /proc entry
// whose process has ended, or a log not yet written.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string first_line(std::string text) {
    const auto nl = text.find('\n');
    if (nl != std::string::npos) text.resize(nl);
    return text;
}

// Output and errors both go to `log`, so a failure can quote them and a caller can read the tool's
// answer there. No exit code within 60 seconds counts as failure too.
void run_tool(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    ChildOptions opt;
    opt.argv = argv;
    opt.stdout_file = log.string();
    opt.stderr_file = log.string();
    Child c(opt);
    const auto rc = c.wait_for(60s);
    if (!rc || *rc != 0) throw std::runtime_error(argv[0] + " failed: " + read_text(log));
}

// True once the server on `port` of `host` sends its identification line.
bool answers(const std::string& host, std::uint16_t port) {
    auto s = platform::TcpStream::connect(host, port, 1000ms);
    if (!s) return false;
    char buf[64];
    auto got = s->read_some(buf, sizeof buf, 2000ms);
    // Fewer than four bytes in the first read count as no answer; the start loop simply asks
    // again.
    return got && *got >= 4 && std::string_view(buf, 4) == "SSH-";
}

// Parent of every process, from /proc/N/stat.
std::map<pid_t, pid_t> process_parents() {
    std::map<pid_t, pid_t> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_text(e.path() / "stat");
        // The command name stands in parentheses and may itself hold blanks or ')', so fields are
        // counted from the last one: "412 (a) b) S 100" leaves " S 100", giving state S and parent
        // 100.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (rest >> state >> ppid) out[static_cast<pid_t>(std::stol(name))] = static_cast<pid_t>(ppid);
    }
    return out;
}

}  // namespace

// Members are destroyed in reverse order, so the child goes before the folder that holds its
// configuration and log.
struct SshdServer::Running {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<Child> child;
    uid_t uid = 0;
    gid_t gid = 0;
};

SshdServer::SshdServer() : running_(std::make_unique<Running>()) {}

GeneratedKey generate_ssh_key(const std::filesystem::path& folder, const std::string& name, const std::string& type) {
    GeneratedKey k;
    k.private_key = folder / name;
    // ssh-keygen asks before it overwrites an existing key file, and nobody would answer here.
    std::filesystem::remove(k.private_key);
    std::filesystem::remove(k.private_key.string() + ".pub");
    run_tool({"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", "", "-C", "", "-f", k.private_key.string()},
             folder / (name + ".log"));
    // The type is taken from the public file, so asking for "ed25519" yields "ssh-ed25519", the
    // form an authorized-keys line needs.
    std::istringstream pub(read_text(k.private_key.string() + ".pub"));
    pub >> k.type >> k.base64;
    if (k.type.empty() || k.base64.empty()) throw std::runtime_error("ssh-keygen wrote no public key");
    return k;
}

std::string ssh_keygen_fingerprint(const std::filesystem::path& public_key_file) {
    TempDir work;
    const auto out = work.path() / "fp.out";
    run_tool({"/usr/bin/ssh-keygen", "-l", "-f", public_key_file.string()}, out);
    const std::string text = read_text(out);
    const auto start = text.find("SHA256:");
    if (start == std::string::npos) throw std::runtime_error("ssh-keygen -l printed no fingerprint: " + text);
    // For "256 SHA256:abc host (ED25519)" the start is 4 and the next blank is at 14, so ten
    // characters are kept: "SHA256:abc".
    return text.substr(start, text.find(' ', start) - start);
}

// ssh-keygen -H rewrites the file in place, so the result is read back from the same file and not
// from the tool's output.
std::string hash_known_hosts_text(const std::filesystem::path& work, const std::string& text) {
    const std::filesystem::path f = work / "to_hash";
    write_file(f, text);
    run_tool({"/usr/bin/ssh-keygen", "-q", "-H", "-f", f.string()}, work / "hash.log");
    return read_text(f);
}

std::unique_ptr<SshdServer> SshdServer::start(const SshdOptions& options) {
    const passwd* pw = ::getpwnam(kSftpTestUser);
    if (!pw) throw std::runtime_error("the SFTP test account is missing: run scripts/setup.sh as root");
    const std::string password = first_line(read_text(kSftpTestPasswordFile));
    if (password.empty()) throw std::runtime_error(std::string("no password in ") + kSftpTestPasswordFile);
    // Some systems' sshd refuses to start when this folder, used for privilege separation, is
    // absent.
    std::filesystem::create_directories("/run/sshd");
    bypass_proxies_for_loopback();

    // Each attempt has its own folder, host key and port, so nothing of a failed one carries over.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The constructor is private, which keeps make_unique from calling it.
        std::unique_ptr<SshdServer> s(new SshdServer());
        // Set before give_to_account is called below; left at 0, the ids would hand the files to
        // root.
        s->running_->uid = pw->pw_uid;
        s->running_->gid = pw->pw_gid;
        s->running_->dir = std::make_unique<TempDir>();
        s->work = s->running_->dir->path();
        // The account walks through the work folder to its files and authorized keys.
        ::chmod(s->work.c_str(), 0711);
        s->files = s->work / "files";
        std::filesystem::create_directories(s->files);
        s->give_to_account(s->files);
        { std::ofstream keys(s->work / "authorized_keys"); }
        ::chmod((s->work / "authorized_keys").c_str(), 0644);
        s->host_key = generate_ssh_key(s->work, "host_ed25519");
        // Chosen after the key is made, which shortens the time in which another process can take
        // the port.
        s->port = free_tcp_port();
        const auto conf = s->work / "sshd_config";
        {
            std::ofstream c(conf);
            c << options.extra_config;
            if (!options.extra_config.empty() && !options.extra_config.ends_with('\n')) c << "\n";
            // StrictModes is off because the key file lies below a temporary folder, whose
            // permissions sshd's check could reject.
            c << "ListenAddress 127.0.0.1\nListenAddress ::1\nAddressFamily any\n"
              << "HostKey " << s->host_key.private_key.string() << "\n"
              << "PidFile none\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
              << "PubkeyAuthentication yes\nPermitRootLogin no\nStrictModes no\n"
              << "AuthorizedKeysFile " << (s->work / "authorized_keys").string() << "\n"
              << "AllowUsers " << kSftpTestUser << "\nLogLevel VERBOSE\nUseDNS no\n"
              << "MaxStartups 50\nLoginGraceTime 120\n";
            if (!options.authentication_methods.empty())
                c << "AuthenticationMethods " << options.authentication_methods << "\n";
            if (options.sftp_subsystem) c << "Subsystem sftp internal-sftp\nForceCommand internal-sftp\n";
        }
        ChildOptions opt;
        opt.argv = {"/usr/sbin/sshd",
                    "-D",
                    "-e",
                    "-f",
                    conf.string(),
                    "-p",
                    std::to_string(s->port),
                    "-h",
                    s->host_key.private_key.string()};
        opt.file_size_limit = options.file_size_limit;
        opt.stdout_file = (s->work / "sshd.log").string();
        opt.stderr_file = (s->work / "sshd.log").string();
        s->running_->child = std::make_unique<Child>(opt);
        // Up once this server says it listens on the port and then answers there: a
        // greeting alone could come from another test's server that took the port between
        // its choosing and this server's start (this one then fails to bind and ends).
        const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(s->port) + ".";
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        bool up = false;
        Child& child = *s->running_->child;
        // The log is looked at first, so no connection is tried before the server reports its
        // port. A server that ends early, as on a refused configuration, ends the loop without
        // using up the 30 seconds.
        while (!up && std::chrono::steady_clock::now() < deadline && child.running()) {
            up = read_text(s->work / "sshd.log").find(listening) != std::string::npos && answers("127.0.0.1", s->port);
            // Serves as the pause between two looks.
            if (!up) child.wait_for(50ms);
        }
        // Leaving the iteration destroys `s`, whose destructor ends this attempt's server.
        if (!up) continue;
        s->location.host = "127.0.0.1";
        s->location.port = s->port;
        s->location.username = kSftpTestUser;
        s->location.password = password;
        s->location.root_path = s->files.string();
        s->remote_files = s->files.string();
        s->location.protocol = RemoteProtocol::Sftp;
        return s;
    }
    throw std::runtime_error("sshd did not start");
}

SshdServer::~SshdServer() {
    // Sessions may be stopped: they are killed outright, the listener with them.
    signal_sessions(SessionSignal::Kill);
    // Only after the sessions are killed: they are found through the listener's pid, and once it
    // is gone their parent is another process.
    running_->child.reset();
}

// sshd reads this file at each login, so a key added while the server runs counts from the next
// login on.
void SshdServer::add_authorized_key(const std::string& public_line) {
    std::ofstream keys(work / "authorized_keys", std::ios::app);
    keys << public_line << "\n";
}

std::vector<pid_t> SshdServer::session_pids() const {
    std::vector<pid_t> out;
    // There is no child yet when start throws before launching the server and the destructor asks
    // for sessions.
    if (!running_->child) return out;
    const pid_t listener = running_->child->pid();
    const auto parents = process_parents();
    std::set<pid_t> tree{listener};
    bool grew = true;
    // Parents come in pid order, and a child may have a lower pid than its parent, so passes
    // repeat until one adds nothing. With listener 100, 300 below it and 200 below 300, the first
    // pass adds 300, the second 200, and the third ends the loop.
    while (grew) {
        grew = false;
        for (const auto& [pid, ppid] : parents)
            if (tree.contains(ppid) && tree.insert(pid).second) grew = true;
    }
    for (pid_t p : tree)
        if (p != listener) out.push_back(p);
    return out;
}

void SshdServer::signal_sessions(SessionSignal what) const {
    const int sig = what == SessionSignal::Stop ? SIGSTOP : what == SessionSignal::Continue ? SIGCONT : SIGKILL;
    // A session that has ended since the lookup makes kill fail, which is ignored.
    for (pid_t p : session_pids()) ::kill(p, sig);
}

std::string SshdServer::log() const { return read_text(work / "sshd.log"); }

void SshdServer::give_to_account(const std::filesystem::path& p) const {
    // For a symbolic link lchown changes the link itself and not its target. What lies inside a
    // folder keeps its owner.
    if (::lchown(p.c_str(), running_->uid, running_->gid) != 0) throw std::runtime_error("chown failed: " + p.string());
}

}  // namespace tf::test
