// Saving, with the temporary file and the rejected copy.
#include <gtest/gtest.h>

#include "app/config_read.h"
#include "app/config_write.h"
#include "config_rich.h"
#include "config_save_fixture.h"
#include "platform/process.h"
#include "support/exited_process.h"

namespace tf {
namespace {

using config_test::ConfigSave;
namespace fs = std::filesystem;

// Saves records with save_config into a temporary configuration folder, then compares the bytes on
// disk and the names left in the folder. ConfigSaveState goes into each save and carries one fact
// from the start of the program: whether load_config rejected the file it found. Tests about
// rejection therefore load first and build the state from load.rejected, while the others use a
// default state.
TEST_F(ConfigSave, WritesTheFileAndNoTemporaryFileLeft) {
    ConfigSaveState state;
    const AppConfig c = config_test::rich_config();
    ASSERT_TRUE(save_config(c, state));
    EXPECT_EQ(config_test::read_file(file()), config_test::golden("rich.json"));
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
}

TEST_F(ConfigSave, ReplacesALongerOlderFile) {
    fs::create_directories(config_dir());
    // The old content is longer than the new text, so writing over it in place without truncating
    // would leave a tail of x characters.
    config_test::write_file(file(), std::string(10000, 'x'));
    ConfigSaveState state;
    ASSERT_TRUE(save_config(app_config_default(), state));
    EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(app_config_default()));
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
}

TEST_F(ConfigSave, DefaultsSavedReadBackAsTheSameRecord) {
    ConfigSaveState state;
    ASSERT_TRUE(save_config(app_config_default(), state));
    const ConfigLoad load = load_config();
    EXPECT_FALSE(load.rejected);
    EXPECT_EQ(load.config, app_config_default());
}

TEST_F(ConfigSave, InvalidUtf8PathLeavesTheFileUntouched) {
    fs::create_directories(config_dir());
    config_test::write_file(file(), "previous");
    AppConfig c = app_config_default();
    // The byte 0xFF cannot occur in UTF-8, so the record has no JSON text, and the save must fail
    // before it touches the existing file.
    c.left_path = "/\xff";
    ConfigSaveState state;
    EXPECT_FALSE(save_config(c, state));
    EXPECT_EQ(config_test::read_file(file()), "previous");
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
}

TEST_F(ConfigSave, RejectedStartKeepsABadCopyOnTheFirstSaveOnly) {
    fs::create_directories(config_dir());
    // The theme key stands twice. The favorites entry plays the user's data that would be lost if
    // the rejected text were simply overwritten.
    const std::string rejected = "{\"theme\":\"Dark\",\"theme\":\"Light\",\"favorites\":[\"/precious\"]}";
    config_test::write_file(file(), rejected);
    // A copy from an earlier rejection is already there, and the new one must replace it.
    config_test::write_file(config_dir() / "config.json.bad", "an older copy");
    const ConfigLoad load = load_config();
    ASSERT_TRUE(load.rejected);
    ConfigSaveState state{load.rejected};

    ASSERT_TRUE(save_config(load.config, state));
    // The first save clears the flag. If it stayed set, the next save would copy the good file
    // over the rejected text.
    EXPECT_FALSE(state.keep_rejected_copy);
    EXPECT_EQ(config_test::read_file(config_dir() / "config.json.bad"), rejected);
    EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(load.config));

    AppConfig changed = load.config;
    changed.theme = Theme::Light;
    ASSERT_TRUE(save_config(changed, state));  // second save: the copy stays as it was
    EXPECT_EQ(config_test::read_file(config_dir() / "config.json.bad"), rejected);
    EXPECT_EQ(config_test::read_file(file()), *config_to_json_text(changed));
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json", "config.json.bad"}));
}

// A temporary's name carries the id of the process that wrote it, and the cleanup decides by that
// id. With 4242 as the ended process, both .tarnwickfiler-config-tmp-4242 and
// .tarnwickfiler-tmp-4242-3 must go, while the same forms with a running process's id stay.
TEST_F(ConfigSave, StaleTemporariesGoOnlyFromTheConfigurationFolder) {
    // The running process first: the one that ended cannot have been given its id.
    const test::RunningProcess running;
    ASSERT_TRUE(running.id().has_value());
    ASSERT_TRUE(platform::process_exists(*running.id()));
    const std::string alive = std::to_string(*running.id());
    const auto ended = test::exited_process_id();
    ASSERT_TRUE(ended.has_value());
    const std::string dead = std::to_string(*ended);
    // This process is running too, yet its own configuration temporary is listed as stale, so
    // being alone does not protect a file.
    const std::string self = std::to_string(platform::current_process_id());
    fs::create_directories(config_dir());
    const std::vector<std::string> stale = {".tarnwickfiler-config-tmp-" + dead, ".tarnwickfiler-tmp-" + dead + "-3",
                                            ".tarnwickfiler-config-tmp-" + self};
    // The x1 ending is not a process id, so that file must stay although its prefix matches.
    const std::vector<std::string> kept = {".tarnwickfiler-config-tmp-" + alive, ".tarnwickfiler-tmp-" + alive + "-2",
                                           ".tarnwickfiler-config-tmp-x1", "config.json"};
    for (const auto& n : stale) config_test::write_file(config_dir() / n, "partial");
    for (const auto& n : kept) config_test::write_file(config_dir() / n, "keep");
    // Named just like a stale file of the ended process, so only its folder can spare it.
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
    // A fresh state from the second load, as a new start of the program would have.
    ConfigSaveState second{load.rejected};
    ASSERT_TRUE(save_config(load.config, second));
    EXPECT_FALSE(fs::exists(config_dir() / "config.json.bad"));
}

TEST_F(ConfigSave, UnwritableTargetFailsSilently) {
    // A folder with something in it cannot be replaced by renaming a file onto it, which forces
    // the failure without relying on permissions.
    fs::create_directories(file() / "inside");  // config.json is a non-empty folder
    ConfigSaveState state;
    EXPECT_FALSE(save_config(app_config_default(), state));  // must not throw or crash
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
    // The failed save must also clear away its own temporary file.
    EXPECT_TRUE(only_expected_entries(config_dir(), {"config.json"}));
}

TEST_F(ConfigSave, FallbackFileInTheCurrentFolder) {
    no_user_folders();
    ConfigSaveState state;
    ASSERT_TRUE(save_config(app_config_default(), state));
    EXPECT_EQ(config_test::read_file(root_ / "work" / "tarnwickfiler_config.json"),
              *config_to_json_text(app_config_default()));
    EXPECT_TRUE(only_expected_entries(root_ / "work", {"tarnwickfiler_config.json"}));
    EXPECT_FALSE(fs::exists(root_ / "cfg"));
    // The user folders are still missing here, so load_config has to find the fallback file by
    // itself, and the defaults it is compared with are built under the same conditions.
    const ConfigLoad load = load_config();
    EXPECT_FALSE(load.rejected);
    EXPECT_EQ(load.config, app_config_default());
    EXPECT_EQ(load.config.left_path, ".");
}

}  // namespace
}  // namespace tf
