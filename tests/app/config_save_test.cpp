// Saving, with the temporary file, links, mode and the rejected copy.
#include <sys/stat.h>

#include <unistd.h>
#include <algorithm>

#include <gtest/gtest.h>

#include "app/config_read.h"
#include "app/config_write.h"
#include "config_rich.h"
#include "config_test_env.h"
#include "platform/process.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
class ConfigSave : public config_test::ConfigTest {
protected:
    fs::path file() const { return config_dir() / "config.json"; }
    static unsigned mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    static bool only_expected_entries(const fs::path& dir, std::vector<std::string> names) {
        std::vector<std::string> seen;
        for (const auto& e : fs::directory_iterator(dir)) seen.push_back(e.path().filename().string());
        std::sort(seen.begin(), seen.end());
        std::sort(names.begin(), names.end());
        return seen == names;
    }
};

TEST_F(ConfigSave, WritesTheFileWithMode0600AndNoTemporaryFileLeft) {
    const mode_t old = ::umask(0);
    ConfigSaveState state;
    const AppConfig c = config_test::rich_config();
    ASSERT_TRUE(save_config(c, state));
    ::umask(old);
    EXPECT_EQ(config_test::read_file(file()), config_test::golden("rich.json"));
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
}

TEST_F(ConfigSave, ReplacesAnOlderFileAndItsMode) {
    fs::create_directories(config_dir());
    config_test::write_file(file(), std::string(10000, 'x'));
    fs::permissions(file(), fs::perms(0644));
    ConfigSaveState state;
    ASSERT_TRUE(save_config(app_config_default(), state));
    EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(app_config_default()));
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
}

TEST_F(ConfigSave, DefaultsSavedReadBackAsTheSameRecord) {
    ConfigSaveState state;
    ASSERT_TRUE(save_config(app_config_default(), state));
    const ConfigLoad load = load_config();
    EXPECT_FALSE(load.rejected);
    EXPECT_EQ(load.config, app_config_default());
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

TEST_F(ConfigSave, InvalidUtf8PathLeavesTheFileUntouched) {
    fs::create_directories(config_dir());
    config_test::write_file(file(), "previous");
    AppConfig c = app_config_default();
    c.left_path = "/\xff";
    ConfigSaveState state;
    EXPECT_FALSE(save_config(c, state));
    EXPECT_EQ(config_test::read_file(file()), "previous");
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
}

TEST_F(ConfigSave, RejectedStartKeepsABadCopyOnTheFirstSaveOnly) {
    fs::create_directories(config_dir());
    const std::string rejected = "{\"theme\":\"Dark\",\"theme\":\"Light\",\"favorites\":[\"/precious\"]}";
    config_test::write_file(file(), rejected);
    config_test::write_file(config_dir() / "config.json.bad", "an older copy");
    const ConfigLoad load = load_config();
    ASSERT_TRUE(load.rejected);
    ConfigSaveState state{load.rejected};

    ASSERT_TRUE(save_config(load.config, state));
    EXPECT_FALSE(state.keep_rejected_copy);
    EXPECT_EQ(config_test::read_file(config_dir() / "config.json.bad"), rejected);
    EXPECT_EQ(mode_of(config_dir() / "config.json.bad"), 0600u);
    EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(load.config));

    AppConfig changed = load.config;
    changed.theme = Theme::Light;
    ASSERT_TRUE(save_config(changed, state));  // second save: the copy stays as it was
    EXPECT_EQ(config_test::read_file(config_dir() / "config.json.bad"), rejected);
    EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(changed));
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json", "config.json.bad"}));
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

TEST_F(ConfigSave, StaleTemporariesGoOnlyFromTheConfigurationFolder) {
    auto child = platform::spawn_piped({"true"});
    ASSERT_TRUE(child) << child.error().text;
    const std::string dead = std::to_string(child->process->pid());
    child->process->kill_and_wait();
    const std::string self = std::to_string(::getpid());
    fs::create_directories(config_dir());
    const std::vector<std::string> stale = {".tarnwickfiler-config-tmp-" + dead, ".tarnwickfiler-tmp-" + dead + "-3",
                                            ".tarnwickfiler-config-tmp-" + self};
    const std::vector<std::string> kept = {".tarnwickfiler-config-tmp-1",  // a running process
                                           ".tarnwickfiler-config-tmp-x1", "config.json"};
    for (const auto& n : stale) config_test::write_file(config_dir() / n, "partial");
    for (const auto& n : kept) config_test::write_file(config_dir() / n, "keep");
    const fs::path user_file = root_ / "home" / (".tarnwickfiler-tmp-" + dead + "-1");
    config_test::write_file(user_file, "a user folder is never cleaned");
    remove_stale_config_temporaries();
    EXPECT_TRUE(only_expected_entries(config_dir(), kept));
    EXPECT_TRUE(fs::exists(user_file));
}

TEST_F(ConfigSave, NoBadCopyAfterAGoodOrMissingFile) {
    ConfigLoad load = load_config();  // no file
    ASSERT_FALSE(load.rejected);
    ConfigSaveState state{load.rejected};
    ASSERT_TRUE(save_config(load.config, state));
    load = load_config();  // now a good file
    ASSERT_FALSE(load.rejected);
    ConfigSaveState second{load.rejected};
    ASSERT_TRUE(save_config(load.config, second));
    EXPECT_FALSE(fs::exists(config_dir() / "config.json.bad"));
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

TEST_F(ConfigSave, UnwritableTargetFailsSilently) {
    fs::create_directories(file() / "inside");  // config.json is a non-empty folder
    ConfigSaveState state;
    EXPECT_FALSE(save_config(app_config_default(), state));  // must not throw or crash
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
}

TEST_F(ConfigSave, FallbackFileInTheCurrentFolder) {
    config_test::ScopedEnv::unset("XDG_CONFIG_HOME");
    config_test::ScopedEnv::unset("XDG_DATA_HOME");
    config_test::ScopedEnv::set("HOME", "");
    ConfigSaveState state;
    ASSERT_TRUE(save_config(app_config_default(), state));
    EXPECT_EQ(config_test::read_file(root_ / "work" / "tarnwickfiler_config.json"),
              *config_to_json_text(app_config_default()));
    EXPECT_TRUE(only_expected_entries(root_ / "work", {"tarnwickfiler_config.json"}));
    EXPECT_FALSE(fs::exists(root_ / "cfg"));
    const ConfigLoad load = load_config();
    EXPECT_FALSE(load.rejected);
    EXPECT_EQ(load.config, app_config_default());
    EXPECT_EQ(load.config.left_path, ".");
}

}  // namespace
}  // namespace tf
