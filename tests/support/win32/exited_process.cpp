#include "support/exited_process.h"

#include <windows.h>

#include <filesystem>

#include "util/path_utf8.h"

namespace tf::test {

namespace {

// The program `name` of the system folder, by its full path.
std::optional<std::string> system_program(const wchar_t* name) {
    wchar_t system[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return path_utf8(std::filesystem::path(std::wstring(system, n)) / name);
}

}  // namespace

// cmd.exe /c exit.
std::optional<std::vector<std::string>> exiting_command() {
    const auto cmd = system_program(L"cmd.exe");
    if (!cmd) return std::nullopt;
    return std::vector<std::string>{*cmd, "/c", "exit"};
}

// ping.exe sending 600 echoes to this machine, a second apart.
std::optional<std::vector<std::string>> waiting_command() {
    const auto ping = system_program(L"ping.exe");
    if (!ping) return std::nullopt;
    return std::vector<std::string>{*ping, "-n", "600", "127.0.0.1"};
}

}  // namespace tf::test
