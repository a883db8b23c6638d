// tf_server_host PROGRAM [ARGS...]: runs PROGRAM with the servers of the remote tests
// within its reach (support/server_host.h). The program is started with
// TF_TEST_SERVER_HOST="<port> <token>" and NO_PROXY for the loopback addresses in its
// environment, its output and exit status are its own, and every server it asked for
// stops once it has ended. A connection that does not begin with the token is closed
// unanswered.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <variant>
#include <vector>

#include "support/files.h"
#include "support/ftp_servers.h"
#include "support/process.h"
#include "support/server_host.h"
#include "support/sftp_rclone.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "support/webdav_servers.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Server = std::variant<std::unique_ptr<SshdServer>, std::unique_ptr<FtpServer>, std::unique_ptr<WebDavServer>,
                            std::unique_ptr<RcloneSftpServer>>;

// Each of the 32 characters carries four bits of the seed, 128 bits in all. The digits contain no
// space, so the token can follow the port after one in the environment variable.
std::string random_token() {
    std::random_device seed;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) out.push_back(kHex[seed() % 16]);
    return out;
}

// Equal texts, in a time that does not tell how much of them matched.
bool same_secret(const std::string& a, const std::string& b) {
    // The early return tells only that the lengths differ. For equal lengths every byte is
    // visited, and one differing bit stays set in diff: 'a' against 'b' leaves 3, whatever
    // follows.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A missing key and an empty value both give nullopt. Text that does not begin with a number makes
// stoull throw, which serve() turns into an error reply.
std::optional<std::uint64_t> number_field(const HostFields& f, const std::string& key) {
    auto it = f.find(key);
    if (it == f.end() || it->second.empty()) return std::nullopt;
    return std::stoull(it->second);
}

// A missing key reads as the empty string, so callers cannot tell it from a key sent with an empty
// value.
std::string field(const HostFields& f, const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

void describe(HostFields& out, const RemoteLocation& l) {
    out["host"] = l.host;
    out["port"] = std::to_string(l.port);
    out["username"] = l.username;
    out["password"] = l.password;
    out["root_path"] = l.root_path;
    out["insecure_http"] = l.insecure_http ? "1" : "0";
}

// `path` lies inside `root` once both are resolved (a link cannot lead out of it).
bool inside(const fs::path& root, const fs::path& path) {
    // weakly_canonical also accepts a path whose last parts do not exist yet. If either path
    // cannot be resolved, the answer is no.
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(root, ec);
    if (ec) return false;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto ri = r.begin();
    auto pi = p.begin();
    // Compared name by name, not as text: /srv/files2 is not inside /srv/files although the string
    // begins the same. The root itself counts as inside.
    for (; ri != r.end(); ++ri, ++pi)
        if (pi == p.end() || *ri != *pi) return false;
    return true;
}

// Answers the requests of the program's connections and owns the servers started for them. serve()
// runs on one thread per connection, all sharing this object: mutex_ guards the servers, the last
// id and the key folders, while stopping_ is atomic because readers poll it without the lock.
class Host {
public:
    explicit Host(std::string token) : token_(std::move(token)) {}

    // Serves one connection until it closes or the host stops.
    void serve(platform::TcpStream stream) {
        // The first line must be a hello with the token. Any other beginning ends the connection
        // before a request is read.
        auto hello = read_line(stream);
        if (!hello) return;
        auto m = parse_host_message(*hello);
        if (!m || m->word != "hello" || !same_secret(field(m->fields, "token"), token_)) return;
        for (;;) {
            auto line = read_line(stream);
            // An empty line ends the conversation, whether the peer sent a bare line feed or
            // closed its end between two lines.
            if (!line || line->empty()) return;
            HostMessage reply{"ok", {}};
            // Whatever a handler throws becomes an error reply with its text, and the connection
            // goes on to the next request. A failed request therefore costs the program neither
            // its connection nor its servers.
            try {
                auto request = parse_host_message(*line);
                if (!request) throw std::runtime_error("malformed request");
                reply.fields = answer(*request);
            } catch (const std::exception& e) {
                reply = HostMessage{"error", {{"text", e.what()}}};
            }
            const std::string out = host_message_line(reply);
            if (!stream.send_all(out.data(), out.size(), 60s)) return;
        }
    }

    // Only sets the flag. A thread waiting in read_line() sees it when its current read of at most
    // 200 ms returns.
    void stop() { stopping_.store(true); }

    // Stops every server still running.
    void stop_servers() {
        // The servers are swapped out under the lock but destroyed when this map goes out of
        // scope, after the lock is released.
        std::map<int, Server> gone;
        {
            std::lock_guard lock(mutex_);
            gone.swap(servers_);
        }
    }

private:
    // A line, waiting while the host runs; nullopt once it stops or the peer is gone.
    std::optional<std::string> read_line(platform::TcpStream& stream) {
        std::string line;
        for (;;) {
            if (stopping_.load()) return std::nullopt;
            char c = 0;
            // One byte at a time, so nothing beyond the line feed is taken from the stream and no
            // buffer has to survive between calls. The short timeout gives the loop its chance to
            // look at stopping_.
            auto got = stream.read_some(&c, 1, 200ms);
            if (!got) {
                // A timeout is only a pause: the part of the line read so far is kept.
                if (got.error().os_code == ETIMEDOUT) continue;
                return std::nullopt;
            }
            // The stream ended. Between lines this gives an empty line; in the middle of one it
            // gives nullopt, so a cut-off request is never acted on.
            if (*got == 0) return line.empty() ? std::optional<std::string>("") : std::nullopt;
            if (c == '\n') return line;
            line.push_back(c);
        }
    }

    // Requests that name no server come first; the ones below refer to a server by the id that
    // start() returned.
    HostFields answer(const HostMessage& m) {
        if (m.word == "start") return start(m.fields);
        if (m.word == "keygen") return keygen(m.fields);
        if (m.word == "hash_hosts") return hash_hosts(m.fields);
        if (m.word == "fingerprint") return {{"fingerprint", ssh_keygen_fingerprint(field(m.fields, "path"))}};
        // Without an id this is 0, which no server has, since ids begin at 1. The lookup then
        // fails with a plain error.
        const int id = static_cast<int>(number_field(m.fields, "id").value_or(0));
        if (m.word == "stop") {
            // Declared outside the locked block so that the server is destroyed after the mutex is
            // free. Shutting one down may take a while, and other connections need not wait for
            // it.
            Server gone;
            {
                std::lock_guard lock(mutex_);
                auto it = servers_.find(id);
                if (it == servers_.end()) throw std::runtime_error("no server " + std::to_string(id));
                gone = std::move(it->second);
                servers_.erase(it);
            }
            return {};
        }
        if (m.word == "give") return give(id, m.fields);
        if (m.word == "sessions" || m.word == "signal") {
            SshdServer& s = sshd(id);
            if (m.word == "signal") {
                const std::string what = field(m.fields, "signal");
                if (what == "stop") s.signal_sessions(SessionSignal::Stop);
                else if (what == "continue") s.signal_sessions(SessionSignal::Continue);
                else if (what == "kill") s.signal_sessions(SessionSignal::Kill);
                else throw std::runtime_error("unknown signal " + what);
                return {};
            }
            // Joined with commas, such as "120,134"; empty when there are no sessions.
            std::string pids;
            for (pid_t p : s.session_pids()) pids += (pids.empty() ? "" : ",") + std::to_string(p);
            return {{"pids", pids}};
        }
        throw std::runtime_error("unknown request " + m.word);
    }

    // Starts the server without holding the mutex, so a slow start does not hold up other
    // connections. It is registered only at the end; if the start throws, no id is used up and
    // nothing is left in the map.
    HostFields start(const HostFields& f) {
        const std::string kind = field(f, "kind");
        HostFields out;
        Server server;
        if (kind == "sshd") {
            SshdOptions o;
            o.authentication_methods = field(f, "authentication_methods");
            // On unless the request says "0": a missing field reads as empty and leaves the
            // subsystem on.
            o.sftp_subsystem = field(f, "sftp_subsystem") != "0";
            o.extra_config = field(f, "extra_config");
            o.file_size_limit = number_field(f, "file_size_limit");
            auto s = SshdServer::start(o);
            // The reply is filled while `s` still owns the server; after the move below it is
            // null.
            describe(out, s->location);
            out["files"] = s->files.string();
            out["remote_files"] = s->remote_files;
            out["work"] = s->work.string();
            out["host_key_private"] = s->host_key.private_key.string();
            out["host_key_type"] = s->host_key.type;
            out["host_key_base64"] = s->host_key.base64;
            server = std::move(s);
        } else if (kind == "pyftpdlib" || kind == "vsftpd") {
            auto s = kind == "vsftpd" ? start_vsftpd(work_.path()) : start_pyftpdlib(work_.path());
            describe(out, s->location);
            out["files"] = s->files.string();
            out["remote_root"] = s->remote_root;
            out["name"] = s->name;
            server = std::move(s);
        } else if (kind == "apache" || kind == "nginx" || kind == "lighttpd" || kind == "rclone-webdav") {
            auto s = kind == "apache"     ? start_apache_dav(work_.path())
                     : kind == "nginx"    ? start_nginx_dav(work_.path())
                     : kind == "lighttpd" ? start_lighttpd_dav(work_.path())
                                          : start_rclone_webdav(work_.path());
            describe(out, s->location);
            out["tls_port"] = std::to_string(s->tls_port);
            out["ca_file"] = s->ca_file.string();
            out["files"] = s->files.string();
            out["remote_root"] = s->remote_root;
            out["name"] = s->name;
            server = std::move(s);
        } else if (kind == "rclone-sftp") {
            auto s = start_rclone_sftp(work_.path(), number_field(f, "file_size_limit"));
            describe(out, s->location);
            out["files"] = s->files.string();
            out["remote_root"] = s->remote_root;
            out["name"] = s->name;
            server = std::move(s);
        } else {
            throw std::runtime_error("unknown server kind " + kind);
        }
        std::lock_guard lock(mutex_);
        // The first server gets 1, and a number is not given out again after its server stops, so
        // a late request with an old id cannot reach a newer server.
        const int id = ++last_id_;
        servers_[id] = std::move(server);
        out["id"] = std::to_string(id);
        return out;
    }

    // An id that belongs to another kind of server fails just as an unknown one does, since
    // sessions and signals exist only for sshd.
    SshdServer& sshd(int id) {
        std::lock_guard lock(mutex_);
        auto it = servers_.find(id);
        if (it == servers_.end() || !std::holds_alternative<std::unique_ptr<SshdServer>>(it->second))
            throw std::runtime_error("no sshd " + std::to_string(id));
        return *std::get<std::unique_ptr<SshdServer>>(it->second);
    }

    fs::path files_of(int id) {
        std::lock_guard lock(mutex_);
        auto it = servers_.find(id);
        if (it == servers_.end()) throw std::runtime_error("no server " + std::to_string(id));
        // Works for any kind because each alternative has a `files` member. The path is returned
        // as a copy, so it stays valid after the lock is released.
        return std::visit([](const auto& s) { return s->files; }, it->second);
    }

    // Makes `path` (and with `recursive` everything below it) belong to the owner of the
    // server's folder, as the server's own files do. Only paths inside that folder.
    HostFields give(int id, const HostFields& f) {
        const fs::path files = files_of(id);
        const fs::path path = field(f, "path");
        if (!inside(files, path)) throw std::runtime_error("not inside the server's folder: " + path.string());
        // The folder's own owner and group are the ones handed to the paths.
        struct stat st {};
        if (::stat(files.c_str(), &st) != 0) throw std::runtime_error("cannot read " + files.string());
        // The whole list is gathered before the first owner changes, so the walk is not affected
        // by the changes it leads to.
        std::vector<fs::path> paths{path};
        // symlink_status looks at the path itself, so a link to a folder is not walked into. The
        // iterator does not follow folder links below it either, by default.
        if (field(f, "recursive") == "1" && fs::is_directory(fs::symlink_status(path)))
            for (const auto& e : fs::recursive_directory_iterator(path)) paths.push_back(e.path());
        // lchown changes a link itself and not its target, which might lie outside the folder. A
        // failure stops here, with the paths before it already changed.
        for (const fs::path& p : paths)
            if (::lchown(p.c_str(), st.st_uid, st.st_gid) != 0) throw std::runtime_error("chown failed: " + p.string());
        return {};
    }

    HostFields keygen(const HostFields& f) {
        const std::string name = field(f, "name");
        // The name must be a single plain path component: "id_a" passes, while "a/b", ".." and
        // ".ssh" are refused.
        if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.'))
            throw std::runtime_error("bad key name");
        std::string type = field(f, "type");
        if (type.empty()) type = "ed25519";
        // A folder for each key, so two requests may use the same name without colliding.
        auto folder = std::make_shared<TempDir>(work_.path());
        const GeneratedKey k = generate_ssh_key(folder->path(), name, type);
        {
            std::lock_guard lock(mutex_);
            // The reply carries only a path that the program reads later, so the folder is kept
            // for as long as the host lives.
            scratch_.push_back(folder);
        }
        return {{"private_key", k.private_key.string()}, {"type", k.type}, {"base64", k.base64}};
    }

    // The text with its written-out host entries hashed by ssh-keygen -H.
    HostFields hash_hosts(const HostFields& f) {
        // This folder may go at the end of the call, since the hashed text itself is returned and
        // not a path.
        TempDir folder(work_.path());
        const fs::path file = folder.path() / "known_hosts";
        write_file(file, field(f, "text"));
        ChildOptions o;
        // With -H ssh-keygen rewrites the file in place, which is why the result is read from the
        // same file below.
        o.argv = {"/usr/bin/ssh-keygen", "-q", "-H", "-f", file.string()};
        o.stdout_file = (folder.path() / "hash.log").string();
        o.stderr_file = o.stdout_file;
        Child c(o);
        // Running past the 60 seconds counts as a failure as well as a non-zero exit status does.
        // The log holds both output streams, so the error text shows what the tool said.
        if (c.wait_for(60s) != 0) throw std::runtime_error("ssh-keygen -H failed: " + read_file(o.stdout_file));
        return {{"text", read_file(file)}};
    }

    const std::string token_;
    std::atomic<bool> stopping_{false};
    // Declared before servers_ and scratch_, so it is destroyed after them: the servers and key
    // folders that live below it go first.
    TempDir work_;
    std::mutex mutex_;
    int last_id_ = 0;
    std::map<int, Server> servers_;
    std::vector<std::shared_ptr<TempDir>> scratch_;
};

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tf_server_host PROGRAM [ARGS...]\n");
        return 2;
    }
    // Port 0 lets the system pick a free one; the number is read back below for the child's
    // environment.
    auto listener = platform::TcpListener::listen_loopback(0);
    if (!listener) {
        std::fprintf(stderr, "tf_server_host: cannot listen: %s\n", listener.error().text.c_str());
        return 2;
    }
    const std::string token = random_token();
    Host host(token);
    std::atomic<bool> done{false};
    std::mutex sessions_mutex;
    std::vector<std::thread> sessions;
    // Gives each connection its own thread. accept() waits 200 ms at most, so that `done` is
    // noticed even if nobody connects.
    std::thread acceptor([&] {
        while (!done.load()) {
            auto stream = listener->accept(200ms);
            if (!stream) continue;
            std::lock_guard lock(sessions_mutex);
            sessions.emplace_back([&host, s = std::move(*stream)]() mutable { host.serve(std::move(s)); });
        }
    });

    ChildOptions o;
    o.argv.assign(argv + 1, argv + argc);
    o.env[kServerHostVariable] = std::to_string(listener->port()) + " " + token;
    // Both spellings are set because programs differ in which one they read.
    o.env["NO_PROXY"] = "127.0.0.1,localhost";
    o.env["no_proxy"] = "127.0.0.1,localhost";
    int status = 1;
    try {
        Child child(o);
        // As long as the program runs: its own time limit is its runner's.
        while (!child.wait_for(std::chrono::hours(1))) {}
        status = *child.wait_for(0ms);
    } catch (const std::exception& e) {
        // If the program cannot be run, the status is 2, and the shutdown below still takes place.
        std::fprintf(stderr, "tf_server_host: %s\n", e.what());
        status = 2;
    }
    // The order matters. Joining the acceptor first means no thread is added to `sessions` while
    // it is walked, and joining the sessions before stop_servers() means no request can start
    // another server after the last ones were stopped.
    done.store(true);
    host.stop();
    acceptor.join();
    for (auto& t : sessions) t.join();
    host.stop_servers();
    return status;
}

}  // namespace
}  // namespace tf::test

int main(int argc, char** argv) { return tf::test::run(argc, argv); }
