/*
 * Does the Win32 work of a test's child program: it reads the command line, writes raw bytes to a
 * standard stream, drains standard input and starts a further copy of the running program. Input
 * and output go straight to the standard handles, so no C runtime buffering or newline translation
 * changes the bytes a test compares. The functions share no state and report trouble quietly: an
 * empty list, an early return, a short count or -1.
 */
#include "platform/process_child.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "util/path_utf8.h"

namespace tf::test::child {

// The narrow arguments of main are in the ANSI code page and can lose characters, so the wide
// command line is split afresh. Index 0, the program, is left out.
std::vector<std::string> arguments(int, char**) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::vector<std::string> out;
    for (int i = 1; argv != nullptr && i < argc; ++i) out.push_back(utf16_to_utf8(std::wstring_view(argv[i])));
    if (argv != nullptr) ::LocalFree(argv);
    return out;
}

void write_bytes(int stream, std::string_view bytes) {
    const HANDLE h = ::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        // At most 1 MiB goes out per call, which also keeps a large size within a DWORD.
        const DWORD want = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
        if (!::WriteFile(h, bytes.data(), want, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

std::size_t read_input() {
    std::size_t total = 0;
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) total += got;
    return total;
}

// This program again, with "sleep=S": it inherits the outputs, and being started by a
// member of a job it is in that job.
int start_descendant(int seconds) {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0) return -1;
        // A path that does not fit returns the full buffer size, so only a smaller count is a
        // whole path; otherwise the buffer doubles.
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    // CreateProcessW may write into its command line, hence a string of our own; the quotes keep a
    // path with spaces as one argument.
    std::wstring line = L"\"" + self + L"\" sleep=" + std::to_wstring(seconds);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                          &pi))
        return -1;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return static_cast<int>(pi.dwProcessId);
}

}  // namespace tf::test::child
