#pragma once
// Child processes of the program: started with an argument vector (never through a shell),
// each in a process group of its own, with the signal mask and dispositions reset,
// standard input from /dev/null and no descriptor of ours but its pipes inherited. A
// program name without '/' is looked up in the absolute folders of PATH only.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tf::platform {

struct ProcessResult {
    int exit_code = 0;  // the exit status, or 128 + the signal number
    bool signaled = false;
    std::string out;  // standard output (at most `max_output` bytes kept, the first ones)
    std::string err;  // standard error (the last `max_output` bytes kept)
};

// Runs argv[0] and waits for it, reading its standard output and error at the same
// time (poll on both pipes). Reading ends when the child has exited and what it left
// in the pipes is read, even while a descendant still holds them open. With a
// `timeout`, a child still running then is killed with its whole process group.
// Error: it could not be started (the system's text), or it ran past the time-out.
Result<ProcessResult> run_process(const std::vector<std::string>& argv, std::size_t max_output = 1 << 20,
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// How a child ended.
struct ExitStatus {
    int code = 0;               // the exit code; 0 when killed by a signal
    std::optional<int> signal;  // the signal that killed it
};

// A started child, shared between the thread that waits for it and the one that may
// stop it. Every call takes the child's own lock; once reaped the child is never
// signalled again, so a late stop never reaches a process that reused its number.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid, int pidfd);
    ~ChildProcess();  // closes the handle; a running child is left running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Never blocks: the exit status once the child has ended (reaped on the first call
    // that sees it), nullopt while it runs. Error: the system could not tell.
    Result<std::optional<ExitStatus>> try_wait();
    // Kills the child's process group (SIGKILL) unless the child was reaped already,
    // then waits up to `limit` for it to end and reaps it.
    void kill_and_wait(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits up to `limit` for the child to end, without reaping it and without the lock.
    void wait_exit_for(std::chrono::milliseconds limit);
    bool reaped();

private:
    // Reaps the child if it has ended, without waiting (waitpid with WNOHANG); true when
    // it was reaped by this call or before.
    Result<bool> reap_locked();
    std::mutex mutex_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    ExitStatus status_;
};

// The read end of a child's output pipe, closed when dropped.
class InputPipe {
public:
    InputPipe() = default;
    explicit InputPipe(int fd) : fd_(fd) {}
    InputPipe(InputPipe&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    InputPipe& operator=(InputPipe&& o) noexcept;
    ~InputPipe();
    // Up to `n` bytes; 0 at the end. Blocks until something arrives.
    Result<std::size_t> read(void* buf, std::size_t n);
    void close();
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Lines of a pipe through a buffer of `buffer_size` bytes: each line without its "\n"
// and a "\r" before it, bytes as written. A last line without "\n" counts too.
class PipeLineReader {
public:
    explicit PipeLineReader(InputPipe pipe, std::size_t buffer_size = 8192);
    // False at the end of the stream or on a read error.
    bool next(std::string& line);
    void close() { pipe_.close(); }

private:
    InputPipe pipe_;
    std::vector<char> buf_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
};

// A child with its standard output and standard error each on a pipe of its own.
// `descriptor_3`, when not -1, is a descriptor of ours the child gets as its descriptor 3
// (ChildOutputFile::inherited_descriptor; a Windows child inherits none, and is given -1).
struct PipedChild {
    std::shared_ptr<ChildProcess> process;
    InputPipe out;
    InputPipe err;
};
Result<PipedChild> spawn_piped(const std::vector<std::string>& argv, int descriptor_3 = -1);

// A started child whose standard error goes into `err_fd` (stdout: ours).
struct SpawnedProcess {
    pid_t pid = -1;
    int err_fd = -1;
};
Result<SpawnedProcess> spawn_with_stderr_pipe(const std::vector<std::string>& argv);
// Reads the child's standard error (keeping the last `max_err` bytes) until the child
// exits, then reaps it and closes the pipe. The pipe may outlive the child (a grandchild
// holding it): reading stops at the child's exit, not at end of file.
ProcessResult wait_spawned(SpawnedProcess child, std::size_t max_err = 4096);

// The first executable regular file named `name` in the absolute folders of `path_list`,
// split as the system splits PATH (':' on Linux; ';' on Windows, where a part in double
// quotes may hold ';' and the quotes are dropped); relative and empty entries, which would
// stand for the current folder, are skipped. Nullopt when there is none.
std::optional<std::string> find_in_folders(const std::string& name, std::string_view path_list);
// The same with PATH ("/usr/local/bin:/usr/bin:/bin" when it is not set).
std::optional<std::string> find_on_path(const std::string& name);
// True for an existing regular file (links followed) that this process may execute.
bool is_executable_file(const std::string& path);
// The file name under which the system looks for the program `program` ("ffmpeg" here,
// where executables carry no extension).
std::string executable_file_name(std::string_view program);
// This process's id.
int current_process_id();
// Whether a process of id `pid` exists now (any user's; ids are reused, so a yes does
// not say which program it is).
bool process_exists(int pid);
// The folder of the running executable (/proc/self/exe), or nullopt.
std::optional<std::string> executable_folder();

}  // namespace tf::platform
