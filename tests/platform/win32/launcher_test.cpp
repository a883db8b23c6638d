// The shell's launcher on Windows: what it refuses at once and what the shell refuses later,
// on the failure channel, in the system's words.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "platform/launcher.h"
#include "platform/win32/win_temp.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

TEST(WinLauncher, AMissingFileComesBackWithTheSystemsText) {
    test::WinTempFolder temp;
    // Written with '/' and relative to the current folder: the failure names it absolute.
    const fs::path was = fs::current_path();
    fs::current_path(temp.path());
    auto [tx, rx] = make_channel<LaunchFailure>();
    auto started = open_with_default_app(fs::path(L"gone/\u00e9t\u00e9.txt"), tx);
    fs::current_path(was);
    ASSERT_TRUE(started) << started.error().text;
    LaunchFailure failure;
    ASSERT_EQ(rx.recv_for(failure, std::chrono::minutes(2)), RecvStatus::Value);
    EXPECT_TRUE(failure.path.is_absolute());
    EXPECT_EQ(failure.path.filename(), L"\u00e9t\u00e9.txt");
    // "The system cannot find the path specified. (os error 3)", or the file (2).
    EXPECT_TRUE(failure.error.ends_with("(os error 2)") || failure.error.ends_with("(os error 3)")) << failure.error;
    EXPECT_GT(failure.error.size(), std::string("(os error 2)").size());
}

TEST(WinLauncher, ANameHoldingANulIsRefusedAtOnce) {
    test::WinTempFolder temp;
    test::write_bytes(temp.path() / L"a", "x");
    auto [tx, rx] = make_channel<LaunchFailure>();
    const fs::path cut(temp.path().native() + std::wstring(L"\\a\0.exe", 7));
    auto started = open_with_default_app(cut, tx);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().os_code, EINVAL);
    EXPECT_FALSE(rx.try_recv());
}

}  // namespace
}  // namespace tf::platform
