// Configuration folder and paths.
#include <gtest/gtest.h>

#include "app/config_paths.h"
#include "config_test_env.h"
#include "platform/known_folders.h"
#include "remote/known_hosts.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
// These tests pin where the configuration file, the known-hosts file and a new pane start, with
// the user folders redirected under root_. config_dir() only names its folder, while asking for a
// file path creates it, so the disk is looked at around the calls. With either user folder
// missing, the files fall back to bare names in the working directory and nothing is created.
class ConfigPaths : public config_test::ConfigTest {};

TEST_F(ConfigPaths, ConfigFilePathCreatesTheFolderChain) {
    EXPECT_FALSE(fs::exists(root_ / "cfg"));
    const fs::path p = config_file_path();
    EXPECT_EQ(p, config_dir() / "config.json");
    EXPECT_TRUE(fs::is_directory(root_ / "cfg" / "TarnwickFiler"));
    EXPECT_TRUE(fs::is_directory(root_ / "cfg" / "TarnwickFiler" / "TarnwickFiler"));
    EXPECT_TRUE(fs::is_directory(config_dir()));
    EXPECT_FALSE(fs::exists(p));
    EXPECT_FALSE(fs::exists(root_ / "data"));  // the local folder is looked up, not created
}

// The folder is not made once and then taken for granted: after remove_all the next call builds
// the chain again and returns an equal path.
TEST_F(ConfigPaths, TwoCallsGiveTheSamePathAndRecreateARemovedFolder) {
    const fs::path a = config_file_path();
    EXPECT_EQ(config_file_path(), a);
    fs::remove_all(root_ / "cfg");
    EXPECT_EQ(config_file_path(), a);
    EXPECT_TRUE(fs::is_directory(config_dir()));
}

TEST_F(ConfigPaths, FallbackWhenNoKnownFolders) {
    no_user_folders();
    EXPECT_FALSE(project_dirs().has_value());
    EXPECT_EQ(config_file_path(), fs::path("tarnwickfiler_config.json"));
    EXPECT_EQ(known_hosts_file_path(), fs::path("tarnwickfiler_known_hosts"));
    EXPECT_EQ(default_pane_path(), fs::path("."));
    EXPECT_TRUE(fs::is_empty(root_ / "work"));  // nothing created
}

// One missing folder is enough for the fallback. Roaming alone could hold the file, yet
// project_dirs() is empty and cfg is not created.
TEST_F(ConfigPaths, FallbackWhenOnlyTheLocalFolderIsMissing) {
    change_user_folders([](platform::UserFoldersForTests& f) { f.local_app_data.reset(); });  // roaming is still there
    EXPECT_FALSE(project_dirs().has_value());
    EXPECT_EQ(config_file_path(), fs::path("tarnwickfiler_config.json"));
    EXPECT_FALSE(fs::exists(root_ / "cfg"));
}

TEST_F(ConfigPaths, KnownHostsBesideTheConfiguration) {
    EXPECT_EQ(known_hosts_file_path(), config_dir() / "known_hosts");
    EXPECT_TRUE(fs::is_directory(config_dir()));
}

// A failure to create the folder is not reported. The returned path lies below a regular file and
// cannot be opened, which load_config() treats as having no file.
TEST_F(ConfigPaths, FileInTheWayIsIgnored) {
    fs::create_directories(config_dir().parent_path());
    config_test::write_file(config_dir(), "x");
    EXPECT_EQ(config_file_path(), config_dir() / "config.json");
    EXPECT_TRUE(fs::is_regular_file(config_dir()));
}

TEST_F(ConfigPaths, DefaultPanePathIsHome) {
    EXPECT_EQ(default_pane_path(), root_ / "home");
    EXPECT_EQ(default_pane_path_text(), path_utf8(root_ / "home"));
    no_user_folders();
    EXPECT_EQ(default_pane_path(), fs::path("."));
    EXPECT_EQ(default_pane_path_text(), ".");
}

}  // namespace
}  // namespace tf
