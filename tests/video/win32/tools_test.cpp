// ffmpeg and ffprobe on Windows: where locate_tool_exe finds them (beside the program, then
// the entries of PATH split as the system splits them, never the current folder), and what
// run_hidden_command gives back from the tests' child program (tf_process_child.exe beside
// this program) standing in for a tool.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"
#include "video/tools.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

fs::path child_program() { return path_from_utf8(*platform::executable_folder()) / "tf_process_child.exe"; }

// A real program under the name `name` in `folder`.
fs::path plant(const fs::path& folder, const char* name) {
    fs::create_directories(folder);
    const fs::path to = folder / name;
    fs::copy_file(child_program(), to, fs::copy_options::overwrite_existing);
    return to;
}

// Sets an environment variable of this process for the life of the object (absent when
// `value` is nullopt), then puts the one it had back.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::optional<std::wstring>& value) : name_(name) {
        const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
        if (n > 0) {
            saved_.emplace(n, L'\0');
            saved_->resize(::GetEnvironmentVariableW(name, saved_->data(), n));
        }
        ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> saved_;
};

// The current folder for the life of the object.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const fs::path& to) : saved_(fs::current_path()) { fs::current_path(to); }
    ~ScopedCurrentFolder() { fs::current_path(saved_); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    fs::path saved_;
};

std::string text(const fs::path& p) { return path_utf8(p); }

TEST(WinToolSearch, BesideTheProgramThenThePathEntriesInOrder) {
    test::TempDir t;
    const fs::path beside = plant(t / "prog", "ffmpeg.exe");
    const fs::path first = plant(t / "bin1", "ffmpeg.exe");
    const fs::path second = plant(t / "bin2", "ffprobe.exe");
    const std::string path = text(t / "bin1") + ";" + text(t / "bin2");
    EXPECT_EQ(locate_tool_in("ffmpeg", t / "prog", path), beside);  // beside the program wins over PATH
    EXPECT_EQ(locate_tool_in("ffmpeg", t / "elsewhere", path), first);
    EXPECT_EQ(locate_tool_in("ffprobe", t / "prog", path), second);
    EXPECT_EQ(locate_tool_in("ffmpeg", t / "elsewhere", text(t / "bin2")), std::nullopt);
    EXPECT_EQ(locate_tool_in("..\\ffmpeg", t / "prog", path), std::nullopt);
    EXPECT_EQ(locate_tool_in("bin1/ffmpeg", t.path(), path), std::nullopt);
}

TEST(WinToolSearch, AFolderNamedLikeTheToolIsSkipped) {
    test::TempDir t;
    fs::create_directories(t / "prog" / "ffmpeg.exe");
    fs::create_directories(t / "bin1" / "ffmpeg.exe");
    const fs::path real = plant(t / "bin2", "ffmpeg.exe");
    EXPECT_EQ(locate_tool_in("ffmpeg", t / "prog", text(t / "bin1") + ";" + text(t / "bin2")), real);
    EXPECT_EQ(locate_tool_in("ffmpeg", t / "prog", text(t / "bin1")), std::nullopt);
}

TEST(WinToolSearch, QuotedEntriesMayHoldSemicolonsAndLoseTheirQuotes) {
    test::TempDir t;
    const fs::path found = plant(t / "a;b", "ffmpeg.exe");
    plant(t / "a", "ffprobe.exe");
    struct Case {
        std::string list;
        std::optional<fs::path> want;
    };
    const Case cases[] = {
        {"\"" + text(t / "a;b") + "\"", found},
        {text(t.path()) + "\\\"a;b\"", found},  // quotes around a part of the entry
        {"\"\";" + text(t / "elsewhere") + ";\"" + text(t / "a;b") + "\";", found},
        {text(t / "a;b"), std::nullopt},  // unquoted, the ';' splits it into two folders
    };
    for (const Case& c : cases) EXPECT_EQ(locate_tool_in("ffmpeg", std::nullopt, c.list), c.want) << c.list;
    // Unquoted, the first half of the name is a folder of its own.
    EXPECT_EQ(locate_tool_in("ffprobe", std::nullopt, text(t / "a;b")), t / "a" / "ffprobe.exe");
}

// An empty or relative entry stands for the current folder, which is never searched: a
// program planted in the folder being browsed is never run.
TEST(WinToolSearch, TheCurrentFolderIsNeverSearched) {
    test::TempDir t;
    plant(t / "here", "ffmpeg.exe");
    plant(t / "here" / "sub", "ffmpeg.exe");
    const ScopedCurrentFolder cwd(t / "here");
    for (const char* list : {"", ";", ".", "sub", "\"\"", ".\\sub;"})
        EXPECT_EQ(locate_tool_in("ffmpeg", std::nullopt, std::string(list)), std::nullopt) << list;
    // PATH missing: after the program's folder nothing is tried, the current folder no more.
    const ScopedVariable no_path(L"PATH", std::nullopt);
    EXPECT_EQ(locate_tool_exe("ffmpeg"), std::nullopt);
    const ScopedVariable relative(L"PATH", L".;sub");
    EXPECT_EQ(locate_tool_exe("ffmpeg"), std::nullopt);
    const ScopedVariable quoted(L"PATH", L"\"" + (t / "here" / "sub").native() + L"\"");
    EXPECT_EQ(locate_tool_exe("ffmpeg"), t / "here" / "sub" / "ffmpeg.exe");
}

TEST(WinHiddenCommand, OutputsOfAToolThatFailsOrWritesBytesThatAreNotText) {
    // Both texts of a tool that exits with a code other than 0.
    auto failed = run_hidden_command(child_program(), {"out=result", "err=trouble", "exit=3"}, std::chrono::minutes(2));
    ASSERT_TRUE(failed) << failed.error().text;
    EXPECT_EQ(failed->out, "result");
    EXPECT_EQ(failed->err, "trouble");
    EXPECT_EQ(failed->exit_code, 3);
    // Bytes that are not UTF-8 become U+FFFD, on both outputs.
    auto bytes = run_hidden_command(child_program(), {"out=a%FFb", "err=%C3(c"}, std::chrono::minutes(2));
    ASSERT_TRUE(bytes) << bytes.error().text;
    EXPECT_EQ(bytes->out,
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(bytes->err, "\xEF\xBF\xBD(c");
    // Standard input is the null device: the tool reads its end at once.
    auto input = run_hidden_command(child_program(), {"read-input"}, std::chrono::minutes(2));
    ASSERT_TRUE(input) << input.error().text;
    EXPECT_EQ(input->out, "read 0\n");
    // A program that cannot be started gives the system's text, not empty outputs.
    test::TempDir t;
    auto missing = run_hidden_command(t / "ffmpeg.exe", {}, std::chrono::minutes(2));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().text.empty());
}

TEST(WinHiddenCommand, MuchOnStandardErrorWhileStandardOutputStaysOpenDoesNotBlock) {
    // Far more than a pipe holds, on standard error first, then a line on standard output.
    auto r = run_hidden_command(child_program(), {"zeros-err=8000000", "out=done"}, std::chrono::minutes(5));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->err.size(), 8000000u);
    EXPECT_EQ(r->out, "done");
}

TEST(WinHiddenCommand, PathsWithBlanksAndAccentsNeedNoCare) {
    test::TempDir t;
    const fs::path tool =
        plant(path_from_utf8(path_utf8(t.path()) + "\\Program Files\\Outils \xC3\xA9t\xC3\xA9"), "ffmpeg.exe");
    auto r = run_hidden_command(tool, {"out=ran"}, std::chrono::minutes(2));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->out, "ran");
}

}  // namespace
}  // namespace tf
