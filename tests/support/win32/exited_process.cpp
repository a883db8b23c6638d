#include "support/exited_process.h"

#include <windows.h>

#include <filesystem>

#include "util/path_utf8.h"

namespace tf::test {

// cmd.exe /c exit, named by its full path in the system folder.
std::optional<std::vector<std::string>> exiting_command() {
    wchar_t system[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    const std::filesystem::path cmd = std::filesystem::path(std::wstring(system, n)) / L"cmd.exe";
    return std::vector<std::string>{path_utf8(cmd), "/c", "exit"};
}

}  // namespace tf::test
