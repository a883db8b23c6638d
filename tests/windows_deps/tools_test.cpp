// The ffmpeg.exe and ffprobe.exe that scripts/windows-deps.sh builds for the test programs
// (the build folder's tools/): each starts as a Windows program and prints its version.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct ToolRun {
    DWORD exit_code = 0;
    std::string out;
};

// The folder of this test program.
std::wstring program_folder() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return L"";
        if (n < name.size()) break;
        name.resize(name.size() * 2);
    }
    std::wstring path(name.data());
    return path.substr(0, path.find_last_of(L"\\/"));
}

// Runs `exe` with the command line `args` (no window, standard input from nothing) and
// reads its standard output to the end.
ToolRun run_tool(const std::wstring& exe, const std::wstring& args) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0)) << GetLastError();
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + exe + L"\" " + args;
    ToolRun r;
    const BOOL started =
        CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    const DWORD error = GetLastError();
    CloseHandle(write_end);
    CloseHandle(nul);
    if (!started) {
        ADD_FAILURE() << "CreateProcessW failed with " << error;
        CloseHandle(read_end);
        return r;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) r.out.append(buffer, got);
    CloseHandle(read_end);
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &r.exit_code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return r;
}

// An ASCII text as UTF-16.
std::wstring wide(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(WindowsTools, FfmpegAndFfprobeStartAndPrintTheirVersion) {
    const std::wstring tools = program_folder() + L"\\" + wide(TF_TOOLS_FOLDER);
    for (const std::string_view name : {"ffmpeg", "ffprobe"}) {
        SCOPED_TRACE(name);
        const ToolRun r = run_tool(tools + L"\\" + wide(name) + L".exe", L"-hide_banner -version");
        EXPECT_EQ(r.exit_code, 0u);
        const std::string first = r.out.substr(0, r.out.find_first_of("\r\n"));
        EXPECT_EQ(first.rfind(std::string(name) + " version 5.1.9 ", 0), 0u) << r.out;
        // The libraries it was linked with name their versions.
        EXPECT_NE(r.out.find("libavcodec"), std::string::npos) << r.out;
    }
}

}  // namespace
