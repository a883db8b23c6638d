// Saving from the editor where Linux's file facilities decide: the process's file-size
// limit (setrlimit, SIGXFSZ) cutting a write half-way, and a save through a symbolic link
// that keeps the file's mode bits and owner (chown).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "editor_save_fixture.h"

namespace tf::itest {
namespace {

using test::write_file;

// A write that fails half-way (the file-size limit of the process is hit) leaves the
// file as it was, no temporary file, and the text unsaved.
TEST_F(EditorSaveTest, FailedWriteLeavesNoTemporaryAndStaysUnsaved) {
    write_file(left_ / "a.txt", "old");
    open(left_ / "a.txt");
    type(std::string(64 * 1024, 'z'));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    save_editor_tab(app);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot save");
    EXPECT_EQ(read_file(left_ / "a.txt"), "old");
    EXPECT_TRUE(leftovers(left_).empty());
    EXPECT_TRUE(ed().unsaved_changes);
}

// Saving through a link writes the file it leads to: the link stays a link, and the file
// keeps its mode and its owner; the temporary file of the save is named after that file,
// and one left by an earlier run with the same process id is cleared.
TEST_F(EditorSaveTest, SaveThroughALinkKeepsTheLinkModeAndOwner) {
    const fs::path real_dir = left_ / "real";
    fs::create_directories(real_dir);
    const fs::path real = real_dir / "data.txt";
    write_file(real, "old\n");
    fs::permissions(real, static_cast<fs::perms>(0640));
    // Root (as CI runs) can give the file any owner; a user keeps it.
    const uid_t owner = ::geteuid() == 0 ? 4242 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 4343 : ::getegid();
    ASSERT_EQ(::chown(real.c_str(), owner, group), 0);
    fs::create_symlink("real/data.txt", left_ / "link.txt");
    const std::string stale = ".data.txt.tarnwickfiler-tmp-" + std::to_string(::getpid());
    write_file(real_dir / stale, "stale");

    open(left_ / "link.txt");
    type("new\n");
    save_editor_tab(app);
    EXPECT_FALSE(app.dialog) << alert()->message;
    EXPECT_TRUE(fs::is_symlink(left_ / "link.txt"));
    EXPECT_EQ(fs::read_symlink(left_ / "link.txt"), "real/data.txt");
    EXPECT_EQ(read_file(real), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_TRUE(leftovers(real_dir).empty());
    EXPECT_TRUE(leftovers(left_).empty());
    EXPECT_FALSE(ed().unsaved_changes);
}

}  // namespace
}  // namespace tf::itest
