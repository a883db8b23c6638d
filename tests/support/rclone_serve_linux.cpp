/*
 * Starts rclone on a free loopback port and hands it over once it is the one answering there. Each
 * start gets its own folder, port and log, and the wait needs both rclone's own log line and an
 * accepted connection. A start that does not come up is dropped whole and tried again on a newly
 * chosen port.
 */
#include "rclone_serve.h"

#include <signal.h>

#include <stdexcept>

#include "files.h"
#include "ftp_servers.h"
#include "platform/tcp.h"

namespace tf::test {

using namespace std::chrono_literals;

bool wait_listening(std::uint16_t port, Child& child, std::chrono::seconds limit, const std::function<bool()>& ours) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!child.running()) return false;
        if (ours() && platform::TcpStream::connect("127.0.0.1", port, 1000ms)) return true;
        // Serves as the pause between two tries, and returns early when the child ends.
        child.wait_for(50ms);
    }
    return false;
}

RcloneServe start_rclone_serve(const std::string& kind, const std::filesystem::path& work, const std::string& user,
                               const std::string& password, std::optional<std::uint64_t> file_size_limit) {
    // A failed attempt drops `s`, whose members go in reverse order: the child is killed before
    // its folder is removed. A spawn that fails throws from Child at once, with no further
    // attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RcloneServe s;
        s.work = std::make_unique<TempDir>(work);
        s.files = s.work->path() / "files";
        std::filesystem::create_directories(s.files);
        s.port = free_tcp_port();
        ChildOptions opt;
        opt.argv = {"/usr/bin/rclone",
                    "serve",
                    kind,
                    "--addr",
                    "127.0.0.1:" + std::to_string(s.port),
                    "--user",
                    user,
                    "--pass",
                    password,
                    "--dir-cache-time",
                    "0s",
                    s.files.string()};
        // Keeps the settings and cache of whoever runs the tests out of the server.
        opt.env["HOME"] = s.work->path().string();
        opt.env["XDG_CACHE_HOME"] = (s.work->path() / "cache").string();
        opt.env["RCLONE_CONFIG"] = (s.work->path() / "rclone.conf").string();
        opt.file_size_limit = file_size_limit;
        opt.stdout_file = (s.work->path() / "out.log").string();
        opt.stderr_file = (s.work->path() / "err.log").string();
        s.child = std::make_unique<Child>(opt);
        // rclone logs where it listens once it does ("... listening on 127.0.0.1:N" for
        // sftp, "... started on http://127.0.0.1:N/" for webdav).
        const std::string address = "127.0.0.1:" + std::to_string(s.port);
        // The line break or slash after the address closes the port number: without it, port 4000
        // would also be found in a line about 40001.
        const auto ours = [&] {
            const std::string log = read_file(opt.stderr_file);
            return log.find("listening on " + address + "\n") != std::string::npos ||
                   log.find("started on http://" + address + "/") != std::string::npos;
        };
        if (wait_listening(s.port, *s.child, 60s, ours)) return s;
    }
    throw std::runtime_error("rclone serve " + kind + " did not start");
}

void stop_rclone(RcloneServe& serve) {
    if (serve.child && serve.child->running()) {
        // rclone gets up to 20 s to shut down by itself; if it still runs then, it is left to
        // Child's destructor, which kills it.
        serve.child->signal(SIGTERM);
        serve.child->wait_for(20s);
    }
}

}  // namespace tf::test
