#include "platform/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/win_text.h"

namespace tf::platform {

std::vector<std::string> command_line_arguments(int argc, const char* const* argv) {
    (void)argc;  // the narrow arguments are in the ANSI code page: the wide line is read instead
    (void)argv;
    int n = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (wide == nullptr) return {};
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(win::to_utf8(wide[i]));
    ::LocalFree(wide);
    return out;
}

}  // namespace tf::platform
