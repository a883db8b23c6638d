/*
 * Starts a program with posix_spawnp and follows it until it has ended. The constructor lays out
 * the environment, arguments and redirections and spawns. From then on `running` is the one place
 * that reaps the child and stores its status; signalling, waiting and the destructor all go
 * through it. Waiting is polling with short sleeps.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tf::test {

Child::Child(const ChildOptions& options) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : options.env) {
        if (v) env[k] = *v;
        else env.erase(k);
    }
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // These pointers lead into `env_strings`, which must be complete by now: a later push_back
    // could move the strings and leave them dangling.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    // prlimit sets the limit on itself and then executes the program in its own place, so `pid_`
    // is still the program's. The insertion has to come before pointers into `args` are taken.
    if (options.file_size_limit) {
        args.insert(args.begin(), {"prlimit", "--fsize=" + std::to_string(*options.file_size_limit), "--"});
        // An ignored signal stays ignored in the child.
        ::signal(SIGXFSZ, SIG_IGN);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.stdout_file.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.stderr_file.empty())
        posix_spawn_file_actions_addopen(&actions, 2, options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    // The child would otherwise inherit the signals blocked in the calling thread, and a blocked
    // SIGTERM would not end it.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    // Clears FD_CLOEXEC. It stays cleared in this process, so children started later inherit the
    // descriptor too.
    if (options.keep_fd >= 0) fcntl(options.keep_fd, F_SETFD, 0);
    const int rc = posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start " + options.argv.at(0));
}

Child::~Child() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait_for(std::chrono::seconds(10));
    }
}

bool Child::running() {
    if (status_) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        // Reaping frees the pid for reuse, so the status is kept and the pid is not used again.
        // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

void Child::signal(int sig) {
    if (running()) ::kill(pid_, sig);
}

std::optional<int> Child::wait_for(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

// Tells only that the path exists; its writer may not have finished it.
bool wait_for_file(const std::string& path, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace tf::test
