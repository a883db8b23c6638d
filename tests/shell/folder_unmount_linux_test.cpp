// A file system unmounted from under a folder a pane shows, for real (the tests run as
// root): the pane lists the folder again by itself, and the watch follows the folder the
// path shows now. A bind mount's end tells the folder's watch nothing; a file system's end
// does (and drops the watch).
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace tf {
namespace {

class FolderUnmount : public shell_test::ShellTest {
protected:
    void TearDown() override {
        if (mounted_) ::umount2(left_.c_str(), MNT_DETACH);
        ShellTest::TearDown();
    }
    bool mounted_ = false;
};

TEST_F(FolderUnmount, ThePaneListsTheFolderAgainAndFollowsIt) {
    const std::filesystem::path source = root_ / "source";
    test::write_file(source / "on the mount.txt", "x");
    test::write_file(left_ / "under the mount.txt", "x");
    struct Case {
        const char* what;
        bool bind;
    };
    for (const Case c : {Case{"bind mount", true}, Case{"file system", false}}) {
        SCOPED_TRACE(c.what);
        app_.reset();
        ui_.reset();
        const int made = c.bind ? ::mount(source.c_str(), left_.c_str(), nullptr, MS_BIND, nullptr)
                                : ::mount("tf-test", left_.c_str(), "tmpfs", 0, "size=1m");
        ASSERT_EQ(made, 0) << std::strerror(errno);
        mounted_ = true;
        if (!c.bind) test::write_file(left_ / "on the mount.txt", "x");
        start();
        ASSERT_TRUE(shows_row("on the mount.txt"));
        ASSERT_TRUE(frames_until([&] { return app().folder_refresh.watched_folders.contains(left_); }));
        // A worker of the program may still hold the folder open (busy): frames until it let go.
        int unmounted = -1;
        ASSERT_TRUE(frames_until([&] {
            unmounted = ::umount2(left_.c_str(), 0);
            return unmounted == 0 || errno != EBUSY;
        }));
        ASSERT_EQ(unmounted, 0) << std::strerror(errno);
        mounted_ = false;
        ASSERT_TRUE(frames_until([&] { return shows_row("under the mount.txt"); }));
        EXPECT_FALSE(shows_row("on the mount.txt"));
        // The folder shown now is the one watched.
        test::write_file(left_ / "made after.txt", "x");
        ASSERT_TRUE(frames_until([&] { return shows_row("made after.txt"); }));
        std::filesystem::remove(left_ / "made after.txt");
        ASSERT_TRUE(frames_until([&] { return !shows_row("made after.txt"); }));
    }
}

}  // namespace
}  // namespace tf
