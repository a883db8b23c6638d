// The user's known folders, libraries opened at run time and threads on Windows.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/known_folders.h"
#include "platform/shared_library.h"
#include "platform/thread.h"
#include "platform/win32/win_temp.h"
#include "support/language_guard.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

TEST(WinKnownFolders, TheUsersFoldersAreAbsoluteAndExist) {
    for (const auto& folder :
         {roaming_app_data_folder(), local_app_data_folder(), profile_folder(), user_cache_folder()}) {
        // Checked before the lines below dereference it.
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->is_absolute()) << folder->string();
        EXPECT_TRUE(fs::is_directory(*folder)) << folder->string();
    }
    // The settings belong under the roaming folder, not the local one.
    EXPECT_EQ(project_config_folder(), *roaming_app_data_folder() / "TarnwickFiler" / "TarnwickFiler" / "config");
    EXPECT_TRUE(fs::is_directory(temp_folder())) << temp_folder().string();
}

TEST(WinSharedLibrary, SystemLibrariesOpenAndRelativePathsAreRefused) {
    // The message compared below is in English, so the language is set for the length of this
    // test.
    test::LanguageGuard english(1);
    auto lib = SharedLibrary::open("kernel32.dll");
    ASSERT_TRUE(lib) << lib.error().text;
    EXPECT_TRUE(lib->symbol("GetTickCount64"));
    auto missing = lib->symbol("NoSuchFunctionAnywhere");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.starts_with("Cannot find NoSuchFunctionAnywhere in kernel32.dll"))
        << missing.error().text;

    // A library in the current folder is never taken for a bare name.
    test::WinTempFolder temp;
    // A genuine library under a name found nowhere else: if the bare name fails to open, the
    // search rule is the cause, which the absolute path at the end confirms by loading the same
    // file.
    fs::copy_file(fs::path(L"C:\\windows\\system32\\version.dll"), temp.path() / "tf-current-only.dll");
    const fs::path before = fs::current_path();
    fs::current_path(temp.path());
    auto from_cwd = SharedLibrary::open("tf-current-only.dll");
    auto relative = SharedLibrary::open(".\\tf-current-only.dll");
    // The current folder belongs to the whole process, so it is put back before an assertion can
    // leave the test; Windows also will not delete a folder that is current.
    fs::current_path(before);
    EXPECT_FALSE(from_cwd);
    ASSERT_FALSE(relative);
    EXPECT_NE(relative.error().text.find("relative path refused"), std::string::npos) << relative.error().text;
    auto absolute = SharedLibrary::open(test::utf8_of(temp.path() / "tf-current-only.dll"));
    EXPECT_TRUE(absolute) << absolute.error().text;
}

TEST(WinThreads, BodiesRunAndThrowsAreCaught) {
    std::atomic<int> ran{0};
    EXPECT_TRUE(run_on_joined_thread([&] { ran += 1; }, 256 * 1024));
    // The result is true although the body threw: the exception stays inside the thread, where
    // escaping would end the program.
    EXPECT_TRUE(run_on_joined_thread([] { throw std::runtime_error("caught at the edge"); }));
    {
        // The inner block makes the thread finish before the total is read: 1 + 10 = 11.
        auto t = ScopedThread::start([&] { ran += 10; });
        ASSERT_TRUE(t);
    }
    EXPECT_EQ(ran.load(), 11);
    EXPECT_GE(processor_count(), 1u);
}

}  // namespace
}  // namespace tf::platform
