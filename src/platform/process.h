#pragma once
// Child processes of the program: started with an argument vector (never through a shell),
// standard input from /dev/null, no descriptor of ours but the pipes inherited.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace tf::platform {

struct ProcessResult {
    int exit_code = 0;       // the exit status, or 128 + the signal number
    bool signaled = false;
    std::string out;         // standard output (at most `max_output` bytes kept, the first ones)
    std::string err;         // standard error (the last `max_output` bytes kept)
};

// Runs argv[0] (looked up on PATH when it holds no '/') and waits for it, reading its
// standard output and error. Error: it could not be started (the system's text).
Result<ProcessResult> run_process(const std::vector<std::string>& argv, std::size_t max_output = 1 << 20);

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

// The first executable file named `name` in the folders of PATH, or nullopt.
std::optional<std::string> find_on_path(const std::string& name);
// The folder of the running executable (/proc/self/exe), or nullopt.
std::optional<std::string> executable_folder();

}  // namespace tf::platform
