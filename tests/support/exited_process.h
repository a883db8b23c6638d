#pragma once
// The id of a process that ran and ended: a program of the system's own that exits at once
// (true on Linux, support/linux/exited_process.cpp; the command interpreter on Windows,
// support/win32/), waited for.
#include <chrono>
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

}  // namespace tf::test
