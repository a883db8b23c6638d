// Child processes on Windows: the test program starts itself as the child, which then
// plays the part a test asks for (print its arguments, write to both outputs, read its
// input, exit with a code, wait to be stopped).
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/win32/win_temp.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first call only measures and the second fills. The length is passed explicitly, so no
// terminator is counted: one U+00E9 gives n = 2, and an empty string gives 0 and stays empty.
std::string utf8(const std::wstring& w) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void put(HANDLE h, const std::string& s) {
    DWORD w = 0;
    ::WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &w, nullptr);
}

// The child's part, chosen by its first argument "--tf-child-MODE"; runs before the tests.
const bool g_child = [] {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    // An ordinary test run leaves here with false and goes on to the tests.
    if (argv == nullptr || argc < 2 || std::wstring(argv[1]).rfind(L"--tf-child-", 0) != 0) return false;
    // The prefix is 11 characters long, so "--tf-child-args" leaves "args".
    const std::wstring mode = argv[1] + 11;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE), err = ::GetStdHandle(STD_ERROR_HANDLE);
    // An unlisted mode exits with 0. ExitProcess is reached during static initialisation, so the
    // child never gets as far as main.
    UINT code = 0;
    if (mode == L"args") {
        // The bar marks where each argument ends, so an empty one still shows, as "|" alone on its
        // line.
        for (int i = 2; i < argc; ++i) put(out, utf8(argv[i]) + "|\n");
    } else if (mode == L"outputs") {
        put(out, "to out\r\nsecond line\n");
        put(err, "to err\n");
        // This mode needs its exit code as the next argument; the tests that use it all pass one.
        code = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
    } else if (mode == L"stdin") {
        char buf[256];
        DWORD got = 0;
        std::size_t total = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) total += got;
        put(out, "read " + std::to_string(total) + "\n");
    } else if (mode == L"wait") {
        // Written before the sleep, so a parent that has read this line knows the child is up and
        // will stay up.
        put(out, "waiting\n");
        ::Sleep(60000);
    }
    ::ExitProcess(code);
}();

std::string self() {
    wchar_t buf[MAX_PATH * 4] = {};
    ::GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
    return utf8(buf);
}

// The mode must come right after the program, as g_child looks for it at argv[1]; the extra
// arguments start at argv[2].
std::vector<std::string> child(const std::string& mode, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{self(), "--tf-child-" + mode};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

TEST(WinProcess, ArgumentsArriveAsGiven) {
    // Each entry strains the quoting in its own way: an empty argument, a backslash at the end,
    // backslashes before a quote, text outside ASCII, and characters that a command shell would
    // interpret.
    const std::vector<std::string> args = {
        "plain",
        "two words",
        "",
        "quote \"inside\"",
        "trailing\\",
        "back\\\\slashes\\\" and quote",
        "tab\there",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
        "&|<>^%PATH%",
    };
    auto r = run_process(child("args", args));
    ASSERT_TRUE(r) << r.error().text;
    std::string expected;
    for (const auto& a : args) expected += a + "|\n";
    EXPECT_EQ(r->out, expected);
    EXPECT_EQ(r->exit_code, 0);
}

TEST(WinProcess, ExitCodeOutputsAndInput) {
    auto r = run_process(child("outputs", {"7"}));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->exit_code, 7);
    EXPECT_FALSE(r->signaled);
    EXPECT_EQ(r->out, "to out\r\nsecond line\n");
    EXPECT_EQ(r->err, "to err\n");

    // With a cap of 4, standard output keeps its first bytes and standard error its last: "to
    // out..." becomes "to o", and "to err\n" becomes "err\n".
    auto capped = run_process(child("outputs", {"0"}), 4);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->out, "to o");
    EXPECT_EQ(capped->err, "err\n");

    // Standard input is the null device: the child reads its end at once.
    auto in = run_process(child("stdin"));
    ASSERT_TRUE(in) << in.error().text;
    EXPECT_EQ(in->out, "read 0\n");
}

TEST(WinProcess, RefusalsAndTimeOut) {
    EXPECT_FALSE(run_process({}));
    EXPECT_FALSE(run_process({"no-such-program-anywhere"}));
    // The length 10 is given because a plain literal would end at the NUL and leave just "nul".
    EXPECT_FALSE(run_process({self(), std::string("nul\0inside", 10)}));
    test::WinTempFolder temp;
    const fs::path batch = temp.path() / "x.bat";
    // The batch file really exists, so the refusal cannot come from a missing file.
    test::write_bytes(batch, "@echo hello\r\n");
    auto refused = run_process({test::utf8_of(batch)});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("x.bat"), std::string::npos) << refused.error().text;

    // The child sleeps for 60 s, so returning within 30 s shows that the 300 ms limit ended the
    // wait and not the child's own exit.
    const auto start = std::chrono::steady_clock::now();
    auto late = run_process(child("wait"), 1 << 20, 300ms);
    ASSERT_FALSE(late);
    EXPECT_NE(late.error().text.find("0.3 s"), std::string::npos) << late.error().text;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(WinProcess, PipedChildIsReadByLinesAndStopped) {
    auto c = spawn_piped(child("outputs", {"3"}));
    ASSERT_TRUE(c) << c.error().text;
    PipeLineReader lines(std::move(c->out));
    std::string line;
    ASSERT_TRUE(lines.next(line));
    // The child wrote "to out\r\n": the reader drops the carriage return along with the line feed.
    EXPECT_EQ(line, "to out");
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line, "second line");
    EXPECT_FALSE(lines.next(line));
    // The pipe can end slightly before the process does, so the exit is waited for before try_wait
    // is asked for a status.
    c->process->wait_exit_for(30s);
    auto status = c->process->try_wait();
    ASSERT_TRUE(status);
    // The outer result tells whether asking worked; the inner one is empty while the child still
    // runs.
    ASSERT_TRUE(*status);
    EXPECT_EQ((*status)->code, 3);
    EXPECT_FALSE((*status)->signal);

    auto w = spawn_piped(child("wait"));
    ASSERT_TRUE(w) << w.error().text;
    PipeLineReader waiting(std::move(w->out));
    // Reading this line first rules out a child that has not yet reached its sleep.
    ASSERT_TRUE(waiting.next(line));
    EXPECT_EQ(line, "waiting");
    auto running = w->process->try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
    EXPECT_TRUE(process_exists(w->process->pid()));
    w->process->kill_and_wait();
    EXPECT_TRUE(w->process->reaped());
    auto killed = w->process->try_wait();
    ASSERT_TRUE(killed && *killed);
    // A killed child reports signal 9, the number of SIGKILL on POSIX systems, whereas the child
    // above that exited by itself has no signal.
    EXPECT_EQ((*killed)->signal, 9);
    // The killed child held the writing end, so the reader now meets the end of the pipe instead
    // of blocking.
    EXPECT_FALSE(waiting.next(line));
}

TEST(WinProcess, StandardErrorOfASpawnedChild) {
    auto c = spawn_with_stderr_pipe(child("outputs", {"2"}));
    ASSERT_TRUE(c) << c.error().text;
    const ProcessResult r = wait_spawned(*c, 3);
    EXPECT_EQ(r.exit_code, 2);
    // Here too the tail is kept: the last 3 bytes of "to err\n".
    EXPECT_EQ(r.err, "rr\n");
}

TEST(WinProcess, ProgramLookUp) {
    EXPECT_EQ(executable_file_name("ffmpeg"), "ffmpeg.exe");
    EXPECT_EQ(executable_file_name("tool.com"), "tool.com");
    const std::string me = self();
    // Built from char8_t so that the bytes are read as UTF-8; a plain char string would be taken
    // in the ANSI code page.
    const fs::path exe(std::u8string(me.begin(), me.end()));
    const std::string folder = test::utf8_of(exe.parent_path());
    const std::string name = test::utf8_of(exe.filename());
    // The relative entry is passed over and the absolute folder after it still gives the match.
    EXPECT_EQ(find_in_folders(name, "relative;" + folder), std::optional<std::string>(test::utf8_of(exe)));
    EXPECT_FALSE(find_in_folders(name, "relative;.;"));
    // The folder does hold the program, but a name carrying a path part is not looked up.
    EXPECT_FALSE(find_in_folders("..\\" + name, folder));
    EXPECT_TRUE(is_executable_file(self()));
    EXPECT_FALSE(is_executable_file(folder));
    EXPECT_EQ(executable_folder(), folder);
    EXPECT_TRUE(process_exists(current_process_id()));
    EXPECT_FALSE(process_exists(0));
}

}  // namespace
}  // namespace tf::platform
