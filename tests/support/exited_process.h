#pragma once
// The id of a process that ran and ended: a program of the system's own that exits at once
// (true on Linux, support/linux/exited_process.cpp; the command interpreter on Windows,
// support/win32/), waited for. And one that runs on while a test needs it (sleep on Linux,
// ping on Windows).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tf::test {

// The argument vector of a program of the system that exits at once, nullopt when the
// system does not name one.
std::optional<std::vector<std::string>> exiting_command();

// Nullopt when the program could not be started.
inline std::optional<int> exited_process_id() {
    const auto argv = exiting_command();
    if (!argv) return std::nullopt;
    auto child = platform::spawn_piped(*argv);
    if (!child) return std::nullopt;
    const int pid = static_cast<int>(child->process->pid());
    child->process->wait_exit_for(std::chrono::seconds(30));
    child->process->kill_and_wait();  // reaped
    return pid;
}

// The argument vector of a program of the system that runs on for minutes without any
// input, nullopt when the system does not name one.
std::optional<std::vector<std::string>> waiting_command();

// A program of the system started to run on, killed and reaped when the object goes.
class RunningProcess {
public:
    RunningProcess() {
        if (const auto argv = waiting_command())
            if (auto child = platform::spawn_piped(*argv))
                child_ = std::make_unique<platform::PipedChild>(std::move(*child));
    }
    ~RunningProcess() {
        if (child_) child_->process->kill_and_wait();
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    // Its id; nullopt when it could not be started.
    std::optional<int> id() const {
        if (!child_) return std::nullopt;
        return static_cast<int>(child_->process->pid());
    }

private:
    std::unique_ptr<platform::PipedChild> child_;  // its output pipes stay open while it runs
};

}  // namespace tf::test
