// Saving where Linux gives the file system more than names and bytes: the file and its
// rejected copy made the owner's alone (mode 0600 whatever the umask), symbolic links
// followed to their targets, FIFOs in the file's and the copy's place (never waited for),
// and a folder whose mode bits refuse new files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/config_read.h"
#include "app/config_write.h"
#include "config_rich.h"
#include "config_save_fixture.h"

namespace tf {
namespace {

using config_test::ConfigSave;
namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST_F(ConfigSave, TheFileAndItsRejectedCopyAreTheOwnersAloneWhateverTheUmask) {
    const mode_t old = ::umask(0);
    ConfigSaveState fresh;
    ASSERT_TRUE(save_config(config_test::rich_config(), fresh));
    ::umask(old);
    EXPECT_EQ(mode_of(file()), 0600u);

    fs::permissions(file(), fs::perms(0644));  // an older file's mode is replaced
    ConfigSaveState again;
    ASSERT_TRUE(save_config(app_config_default(), again));
    EXPECT_EQ(mode_of(file()), 0600u);

    config_test::write_file(file(), "{\"theme\":\"Blue\"}");
    fs::permissions(file(), fs::perms(0644));
    const ConfigLoad load = load_config();
    ASSERT_TRUE(load.rejected);
    ConfigSaveState state{load.rejected};
    ASSERT_TRUE(save_config(load.config, state));
    EXPECT_EQ(mode_of(config_dir() / "config.json.bad"), 0600u);
    EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(ConfigSave, SymbolicLinkIsWrittenAtItsTargetAndKept) {
    fs::create_directories(config_dir());
    fs::create_directories(root_ / "dotfiles");
    const fs::path target = root_ / "dotfiles" / "tarnwick.json";
    config_test::write_file(target, "old");
    fs::create_symlink(target, file());
    ConfigSaveState state;
    ASSERT_TRUE(save_config(config_test::rich_config(), state));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
    EXPECT_EQ(fs::read_symlink(file()), target);
    EXPECT_EQ(config_test::read_file(target), config_test::golden("rich.json"));
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
    EXPECT_TRUE(only_expected_entries(root_ / "dotfiles", {"tarnwick.json"}));
}

TEST_F(ConfigSave, RelativeAndDanglingLinkChainsAreFollowed) {
    fs::create_directories(config_dir());
    fs::create_directories(config_dir() / "real");
    fs::create_symlink("hop", file());                          // config.json -> hop (relative)
    fs::create_symlink("real/new.json", config_dir() / "hop");  // hop -> real/new.json (missing)
    ConfigSaveState state;
    ASSERT_TRUE(save_config(app_config_default(), state));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(config_dir() / "hop")));
    EXPECT_EQ(config_test::read_file(config_dir() / "real" / "new.json"), *config_to_json_text(app_config_default()));
}

TEST_F(ConfigSave, AFifoConfigIsRejectedWithoutWaitingAndReplacedByTheFirstSave) {
    fs::create_directories(config_dir());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    const ConfigLoad load = load_config();  // no writer is waited for
    EXPECT_TRUE(load.rejected);
    EXPECT_EQ(load.config, app_config_default());
    ConfigSaveState state{load.rejected};
    ASSERT_TRUE(save_config(load.config, state));
    EXPECT_TRUE(fs::is_regular_file(file()));
    EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(load.config));
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));  // nothing read, no copy
}

TEST_F(ConfigSave, ABadCopyThatIsAFifoIsReplacedWithoutWaiting) {
    fs::create_directories(config_dir());
    const std::string rejected = "{\"theme\":\"Blue\"}";
    config_test::write_file(file(), rejected);
    ASSERT_EQ(::mkfifo((config_dir() / "config.json.bad").c_str(), 0600), 0);
    const ConfigLoad load = load_config();
    ASSERT_TRUE(load.rejected);
    ConfigSaveState state{load.rejected};
    ASSERT_TRUE(save_config(load.config, state));
    EXPECT_TRUE(fs::is_regular_file(config_dir() / "config.json.bad"));
    EXPECT_EQ(config_test::read_file(config_dir() / "config.json.bad"), rejected);
}

TEST_F(ConfigSave, NoTemporaryFilePossibleWritesInPlace) {
    if (::geteuid() == 0) {
        // Root ignores folder permissions: make the temporary name unusable instead.
        fs::create_directories(config_dir());
        config_test::write_file(file(), "old");
        const fs::path tmp = config_dir() / (".tarnwickfiler-config-tmp-" + std::to_string(::getpid()));
        fs::create_directories(tmp / "busy");  // a non-empty folder: unlink and create fail
        ConfigSaveState state;
        ASSERT_TRUE(save_config(app_config_default(), state));
        EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(app_config_default()));
        EXPECT_TRUE(fs::is_directory(tmp / "busy"));
        return;
    }
    fs::create_directories(config_dir());
    config_test::write_file(file(), "old");
    fs::permissions(config_dir(), fs::perms(0500));  // no new file can be made there
    ConfigSaveState state;
    ASSERT_TRUE(save_config(app_config_default(), state));
    fs::permissions(config_dir(), fs::perms(0700));
    EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(app_config_default()));
}

}  // namespace
}  // namespace tf
