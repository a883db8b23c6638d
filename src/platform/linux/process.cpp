#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tf::platform {
namespace {

struct Pipe {
    int rd = -1, wr = -1;
    ~Pipe() {
        if (rd >= 0) ::close(rd);
        if (wr >= 0) ::close(wr);
    }
};

Result<void> make_pipe(Pipe& p) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
    p.rd = fds[0];
    p.wr = fds[1];
    return {};
}

// Starts argv with stdin /dev/null, stdout `out_fd` (-1: ours) and stderr `err_fd`.
Result<pid_t> spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
    if (argv.empty()) return std::unexpected(Error{"empty command", std::nullopt});
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    // Nothing of ours beyond the three standard descriptors reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t def;
    sigemptyset(&def);
    sigaddset(&def, SIGPIPE);
    sigaddset(&def, SIGUSR2);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(os_error(rc));
    return pid;
}

int decode_status(int status, bool& signaled) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    signaled = WIFSIGNALED(status);
    return 128 + (signaled ? WTERMSIG(status) : 0);
}

void keep_last(std::string& s, std::size_t max) {
    if (s.size() > max) s.erase(0, s.size() - max);
}

}  // namespace

Result<ProcessResult> run_process(const std::vector<std::string>& argv, std::size_t max_output) {
    Pipe out, err;
    if (auto r = make_pipe(out); !r) return std::unexpected(r.error());
    if (auto r = make_pipe(err); !r) return std::unexpected(r.error());
    auto pid = spawn(argv, out.wr, err.wr);
    if (!pid) return std::unexpected(pid.error());
    ::close(out.wr);
    out.wr = -1;
    ::close(err.wr);
    err.wr = -1;

    ProcessResult res;
    pollfd fds[2] = {{out.rd, POLLIN, 0}, {err.rd, POLLIN, 0}};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            if (i == 0) {
                if (res.out.size() < max_output)
                    res.out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), max_output - res.out.size()));
            } else {
                res.err.append(buf, static_cast<std::size_t>(n));
                keep_last(res.err, max_output);
            }
        }
    }
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    res.exit_code = decode_status(status, res.signaled);
    return res;
}

Result<SpawnedProcess> spawn_with_stderr_pipe(const std::vector<std::string>& argv) {
    Pipe err;
    if (auto r = make_pipe(err); !r) return std::unexpected(r.error());
    auto pid = spawn(argv, -1, err.wr);
    if (!pid) return std::unexpected(pid.error());
    SpawnedProcess p{*pid, err.rd};
    err.rd = -1;
    return p;
}

ProcessResult wait_spawned(SpawnedProcess child, std::size_t max_err) {
    ProcessResult res;
    if (child.err_fd >= 0) ::fcntl(child.err_fd, F_SETFL, O_NONBLOCK);
    char buf[4096];
    auto drain = [&] {
        if (child.err_fd < 0) return false;
        for (;;) {
            const ssize_t n = ::read(child.err_fd, buf, sizeof buf);
            if (n > 0) {
                res.err.append(buf, static_cast<std::size_t>(n));
                keep_last(res.err, max_err);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n == 0;  // end of file
        }
    };
    bool eof = false;
    int status = 0;
    for (;;) {
        const pid_t w = ::waitpid(child.pid, &status, WNOHANG);
        if (w == child.pid) break;
        if (w < 0 && errno != EINTR) {
            status = 0;
            break;
        }
        if (!eof && child.err_fd >= 0) {
            pollfd p{child.err_fd, POLLIN, 0};
            ::poll(&p, 1, 200);
            eof = drain();
        } else {
            ::usleep(100 * 1000);
        }
    }
    drain();
    if (child.err_fd >= 0) ::close(child.err_fd);
    res.exit_code = decode_status(status, res.signaled);
    return res;
}

std::optional<std::string> find_on_path(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::optional<std::string> executable_folder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::nullopt;
    std::string p(buf, static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

}  // namespace tf::platform
