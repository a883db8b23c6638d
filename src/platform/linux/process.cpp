/*
 * Starts child programs, collects their output and exit status, and looks up executables and
 * processes. The starting functions go through spawn, which puts the child in a process group of
 * its own so that a kill can reach its descendants too. run_process does the whole job in one
 * call, while spawn_with_stderr_pipe and wait_spawned split it in two. spawn_piped instead hands
 * the caller both pipes and a ChildProcess, whose mutex and reaped_ flag guard against signalling
 * a process number after it has been given back.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "util/lang.h"

extern char** environ;

namespace tf::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Owns both ends; code that hands an end on must set it to -1 here, or the destructor closes it
// under the new owner.
struct Pipe {
    int rd = -1, wr = -1;
    ~Pipe() {
        if (rd >= 0) ::close(rd);
        if (wr >= 0) ::close(wr);
    }
    // The parent must drop its write end once the child has a copy: while it stays open, reading
    // does not report end of file.
    void close_write() {
        if (wr >= 0) ::close(wr);
        wr = -1;
    }
};

Result<void> make_pipe(Pipe& p) {
    int fds[2];
    // Close-on-exec keeps these ends out of other children; the child meant to have one gets it
    // through dup2, which clears the flag on the copy.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
    p.rd = fds[0];
    p.wr = fds[1];
    return {};
}

// The program to execute: argv[0] itself when it holds a '/', else its match in PATH.
Result<std::string> program_of(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    // The lookup is done here because posix_spawn takes a path and does not search PATH.
    if (auto found = find_on_path(name)) return *found;
    return std::unexpected(os_error(ENOENT));
}

// Starts argv with stdin /dev/null, stdout `out_fd` (-1: ours), stderr `err_fd` and, when
// `fd3` is not -1, that descriptor as its descriptor 3, in a new process group, with every
// signal unblocked and at its default action.
Result<pid_t> spawn(const std::vector<std::string>& argv, int out_fd, int err_fd, int fd3 = -1) {
    if (argv.empty()) return std::unexpected(Error{"empty command", std::nullopt});
    auto program = program_of(argv[0]);
    if (!program) return std::unexpected(program.error());
    // The pointers borrow from argv, which outlives the call; the list must end with a null
    // pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    // A copy above 3 first: a dup2 onto the same number would leave close-on-exec set.
    int fd3_copy = -1;
    if (fd3 >= 0) {
        fd3_copy = ::fcntl(fd3, F_DUPFD_CLOEXEC, 4);
        if (fd3_copy < 0) {
            const int code = errno;
            posix_spawn_file_actions_destroy(&fa);
            return std::unexpected(os_error(code));
        }
        posix_spawn_file_actions_adddup2(&fa, fd3_copy, 3);
    }
    // Nothing else of ours beyond the standard descriptors reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&fa, fd3 >= 0 ? 4 : 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Group 0 means a new group numbered like the child, which is what makes kill(-pid) work
    // later.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. The child sees argv[0] as the caller
    // wrote it, even when the program was found on PATH.
    const int rc = ::posix_spawn(&pid, program->c_str(), &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (fd3_copy >= 0) ::close(fd3_copy);
    if (rc != 0) return std::unexpected(os_error(rc));
    return pid;
}

// Folds both kinds of ending into one number: exit(3) gives 3, death by SIGKILL (9) gives 137.
// `signaled` tells the latter from a plain exit code of 137.
int decode_status(int status, bool& signaled) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    signaled = WIFSIGNALED(status);
    return 128 + (signaled ? WTERMSIG(status) : 0);
}

// Unlike decode_status, keeps exit code and signal in separate fields.
ExitStatus exit_status_of(int status) {
    ExitStatus s;
    if (WIFEXITED(status)) {
        s.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        s.signal = WTERMSIG(status);
    }
    return s;
}

// With max 4, "abcdef" becomes "cdef".
void keep_last(std::string& s, std::size_t max) {
    if (s.size() > max) s.erase(0, s.size() - max);
}

void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A descriptor that becomes readable when the child ends; -1 on kernels without it.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Blocks until `pid` has ended and reaps it.
int reap_blocking(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 0;
    }
    return status;
}

// The output of a child read through two non-blocking pipes.
struct Capture {
    // Index 0 is the child's stdout and 1 its stderr; -1 marks a closed pipe.
    int fds[2] = {-1, -1};
    ProcessResult* res = nullptr;
    std::size_t max_output = 0;

    bool open() const { return fds[0] >= 0 || fds[1] >= 0; }
    // Reads what pipe `i` holds now; closes it at its end or on an error.
    void read_now(int i) {
        char buf[65536];
        while (fds[i] >= 0) {
            const ssize_t n = ::read(fds[i], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                ::close(fds[i]);
                fds[i] = -1;
                return;
            }
            // Stdout keeps its first max_output bytes and stderr its last. With a limit of 10, 8
            // bytes held and 5 read, 2 are added. The surplus is still read, because a full pipe
            // would block the child.
            if (i == 0) {
                if (res->out.size() < max_output)
                    res->out.append(buf,
                                    std::min<std::size_t>(static_cast<std::size_t>(n), max_output - res->out.size()));
            } else {
                res->err.append(buf, static_cast<std::size_t>(n));
                keep_last(res->err, max_output);
            }
        }
    }
    void close_all() {
        for (int& fd : fds)
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
    }
};

// 1500 ms gives "1.5" and 2000 ms gives "2".
std::string seconds_text(std::chrono::milliseconds ms) {
    return fmt::format("{:g}", static_cast<double>(ms.count()) / 1000.0);
}

}  // namespace

// Polls both pipes and the process handle together, so output is drained while the child runs and
// its exit is noticed even if a descendant keeps the pipes open. The exit code is in the result;
// an error means the child could not be started or ran past the timeout.
Result<ProcessResult> run_process(const std::vector<std::string>& argv, std::size_t max_output,
                                  std::optional<std::chrono::milliseconds> timeout) {
    Pipe out, err;
    if (auto r = make_pipe(out); !r) return std::unexpected(r.error());
    if (auto r = make_pipe(err); !r) return std::unexpected(r.error());
    auto pid = spawn(argv, out.wr, err.wr);
    if (!pid) return std::unexpected(pid.error());
    out.close_write();
    err.close_write();
    const int pidfd = open_pidfd(*pid);

    ProcessResult res;
    Capture cap;
    cap.fds[0] = out.rd;
    cap.fds[1] = err.rd;
    // The read ends now belong to `cap`, which closes them; left here they would be closed twice.
    out.rd = err.rd = -1;
    cap.res = &res;
    cap.max_output = max_output;
    set_nonblocking(cap.fds[0]);
    set_nonblocking(cap.fds[1]);

    const std::optional<SteadyClock::time_point> deadline =
        timeout ? std::optional(SteadyClock::now() + *timeout) : std::nullopt;
    std::optional<int> status;
    while (!status) {
        int wait_ms = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now());
            // Clamped at 0 because a negative value makes poll wait without limit. The time left
            // is rounded down to milliseconds, so poll may wake slightly early and the loop goes
            // round again.
            wait_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        // Without a process handle the exit is looked for every 50 ms.
        if (pidfd < 0) wait_ms = wait_ms < 0 ? 50 : std::min(wait_ms, 50);
        pollfd fds[3];
        int n = 0;
        // Closed pipes take no slot, so idx maps a pipe to its place in fds: with stdout closed,
        // idx is {-1, 0} and the process handle sits in slot 1.
        int idx[2] = {-1, -1};
        for (int i = 0; i < 2; ++i)
            if (cap.fds[i] >= 0) {
                idx[i] = n;
                fds[n++] = {cap.fds[i], POLLIN, 0};
            }
        const int pid_slot = pidfd >= 0 ? n : -1;
        if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
        const int rc = ::poll(fds, static_cast<nfds_t>(n), wait_ms);
        if (rc < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i)
            if (idx[i] >= 0 && fds[idx[i]].revents != 0) cap.read_now(i);
        bool ended = pid_slot >= 0 && rc > 0 && fds[pid_slot].revents != 0;
        if (ended || pidfd < 0) {
            int st = 0;
            const pid_t w = ::waitpid(*pid, &st, WNOHANG);
            if (w == *pid) status = st;
            else if (w < 0 && errno != EINTR) status = 0;
        }
        // Tested after waitpid, so a child found ended at the deadline still counts as finished.
        // The kill goes to the negative number, the whole group, and output read so far is
        // dropped.
        if (!status && deadline && SteadyClock::now() >= *deadline) {
            ::kill(-*pid, SIGKILL);
            reap_blocking(*pid);
            cap.close_all();
            if (pidfd >= 0) ::close(pidfd);
            return std::unexpected(
                Error{fmt::format("{} {} s", tr("arrete : pas de fin apres", "stopped: still running after"),
                                  seconds_text(*timeout)),
                      std::nullopt});
        }
    }
    if (!status) status = reap_blocking(*pid);
    // What the child left in the pipes; a descendant holding them open is not waited for.
    cap.read_now(0);
    cap.read_now(1);
    cap.close_all();
    if (pidfd >= 0) ::close(pidfd);
    res.exit_code = decode_status(*status, res.signaled);
    return res;
}

ChildProcess::ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

// Gives up the handle only; the child is neither killed nor reaped here.
ChildProcess::~ChildProcess() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

// Call with mutex_ held. After a successful waitpid the system may give the number to another
// process, so reaped_ must be set at once and stops later calls from using pid_. False means still
// running.
Result<bool> ChildProcess::reap_locked() {
    if (reaped_) return true;
    for (;;) {
        int st = 0;
        const pid_t w = ::waitpid(pid_, &st, WNOHANG);
        if (w == pid_) {
            reaped_ = true;
            status_ = exit_status_of(st);
            return true;
        }
        if (w == 0) return false;
        if (errno == EINTR) continue;
        return std::unexpected(os_error(errno));
    }
}

// The lock is held for the whole wait, so nobody else can reap the child between the check and the
// kill. The child may still be unreaped on return if `limit` runs out.
void ChildProcess::kill_and_wait(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    // Not reaped: the group still carries the child's number, so this reaches only it
    // and what it started.
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
    const auto deadline = SteadyClock::now() + limit;
    for (;;) {
        auto r = reap_locked();
        if (!r || *r) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return;
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        } else {
            ::usleep(10 * 1000);
        }
    }
}

// Only waits, without the lock and without reaping. With a handle it returns as soon as the child
// ends; without one it sleeps for the full limit.
void ChildProcess::wait_exit_for(std::chrono::milliseconds limit) {
    if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(limit.count()));
    } else {
        ::usleep(static_cast<useconds_t>(limit.count()) * 1000);
    }
}

void InputPipe::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// A closed pipe reads as 0 bytes, the same answer as end of file.
Result<std::size_t> InputPipe::read(void* buf, std::size_t n) {
    if (fd_ < 0) return std::size_t{0};
    for (;;) {
        const ssize_t r = ::read(fd_, buf, n);
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno == EINTR) continue;
        return std::unexpected(os_error(errno));
    }
}

Result<PipedChild> spawn_piped(const std::vector<std::string>& argv, int descriptor_3) {
    Pipe out, err;
    if (auto r = make_pipe(out); !r) return std::unexpected(r.error());
    if (auto r = make_pipe(err); !r) return std::unexpected(r.error());
    auto pid = spawn(argv, out.wr, err.wr, descriptor_3);
    if (!pid) return std::unexpected(pid.error());
    PipedChild child;
    // The child has not been reaped yet, so its number cannot have passed to another process when
    // the handle is opened.
    child.process = std::make_shared<ChildProcess>(*pid, open_pidfd(*pid));
    child.out = InputPipe(out.rd);
    child.err = InputPipe(err.rd);
    // Only the read ends move to the caller. The write ends are closed by the destructors on
    // return, so the caller can see end of file.
    out.rd = err.rd = -1;
    return child;
}

// The caller owns the returned read end; wait_spawned closes it.
Result<SpawnedProcess> spawn_with_stderr_pipe(const std::vector<std::string>& argv) {
    Pipe err;
    if (auto r = make_pipe(err); !r) return std::unexpected(r.error());
    auto pid = spawn(argv, -1, err.wr);
    if (!pid) return std::unexpected(pid.error());
    SpawnedProcess p{*pid, err.rd};
    err.rd = -1;
    return p;
}

// Alternates between a non-blocking waitpid and draining stderr, so a talkative child does not
// stall on a full pipe. Only the last max_err bytes are kept. The loop ends with the child, not
// with the pipe, which a descendant may hold open.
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
            // The wait is capped at 200 ms because the child can end without this pipe showing it.
            pollfd p{child.err_fd, POLLIN, 0};
            ::poll(&p, 1, 200);
            eof = drain();
        } else {
            ::usleep(100 * 1000);
        }
    }
    // Picks up what was written between the last drain and the exit.
    drain();
    if (child.err_fd >= 0) ::close(child.err_fd);
    res.exit_code = decode_status(status, res.signaled);
    return res;
}

// The regular-file test matters because folders usually pass X_OK as well.
bool is_executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string executable_file_name(std::string_view program) { return std::string(program); }

// For "ls" and "/usr/bin::bin" this tries /usr/bin/ls and skips the empty entry and "bin". The
// first match wins, and a name holding '/' is not looked up.
std::optional<std::string> find_in_folders(const std::string& name, std::string_view rest) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // A relative or empty entry would run a program of the current folder.
        if (dir.starts_with('/')) {
            std::string candidate(dir);
            if (!candidate.ends_with('/')) candidate += '/';
            candidate += name;
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The default list stands in only for an unset PATH; one set to an empty string finds nothing.
std::optional<std::string> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    return find_in_folders(name, path ? std::string_view(path) : std::string_view("/usr/local/bin:/usr/bin:/bin"));
}

int current_process_id() { return static_cast<int>(::getpid()); }

bool process_exists(int pid) {
    // Zero and negative numbers would address process groups instead of one process.
    if (pid <= 0) return false;
    // Signal 0 only tests for existence, and EPERM means the process is there but belongs to
    // someone else. An ended child not yet reaped still counts.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::string> executable_folder() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::nullopt;
    std::string p(buf, static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // "/usr/bin/app" gives "/usr/bin"; "/app" gives "/" rather than an empty string.
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

}  // namespace tf::platform
