#pragma once
// Child processes for tests: started with an argument vector and an environment, never
// through a shell. Linux only (posix_spawn, POSIX signals, prlimit): the test programs of
// the Windows build start their children through platform/process.h.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

#include "support/files.h"

namespace tf::test {

struct ChildOptions {
    std::vector<std::string> argv;
    // Variables to set (value) or remove (nullopt) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::string stdout_file;  // "" = inherit
    std::string stderr_file;  // "" = inherit
    int keep_fd = -1;         // a descriptor left open in the child
    // The largest file the child may write (started through `prlimit --fsize`). A write
    // past it fails with EFBIG, as on a file system that fills up: the child starts with
    // SIGXFSZ ignored (this process then ignores it too).
    std::optional<std::uint64_t> file_size_limit;
};

class Child {
public:
    explicit Child(const ChildOptions& options);
    ~Child();  // kills and reaps a child still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // Exit status when it exits within the timeout (128+N for a signal), nullopt otherwise.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

bool wait_for_file(const std::string& path, std::chrono::milliseconds timeout);

// A fresh folder under the temporary folder, removed with everything in it.

}  // namespace tf::test
