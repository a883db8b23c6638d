// Configuration folder and paths.
#include <gtest/gtest.h>

#include "app/config_paths.h"
#include "config_test_env.h"
#include "platform/known_folders.h"
#include "remote/known_hosts.h"
#include "thumbnails/shell_thumbnail.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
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

TEST_F(ConfigPaths, TwoCallsGiveTheSamePathAndRecreateARemovedFolder) {
    const fs::path a = config_file_path();
    EXPECT_EQ(config_file_path(), a);
    fs::remove_all(root_ / "cfg");
    EXPECT_EQ(config_file_path(), a);
    EXPECT_TRUE(fs::is_directory(config_dir()));
}

TEST_F(ConfigPaths, RoamingFromHomeWhenXdgIsUnset) {
    config_test::ScopedEnv::unset("XDG_CONFIG_HOME");
    config_test::ScopedEnv::unset("XDG_DATA_HOME");
    EXPECT_EQ(config_file_path(),
              root_ / "home" / ".config" / "TarnwickFiler" / "TarnwickFiler" / "config" / "config.json");
    const auto dirs = project_dirs();
    ASSERT_TRUE(dirs.has_value());
    EXPECT_EQ(dirs->config_dir, root_ / "home" / ".config" / "TarnwickFiler" / "TarnwickFiler" / "config");
}

TEST_F(ConfigPaths, FallbackWhenNoKnownFolders) {
    config_test::ScopedEnv::unset("XDG_CONFIG_HOME");
    config_test::ScopedEnv::unset("XDG_DATA_HOME");
    config_test::ScopedEnv::set("HOME", "");
    EXPECT_FALSE(project_dirs().has_value());
    EXPECT_EQ(config_file_path(), fs::path("tarnwickfiler_config.json"));
    EXPECT_EQ(known_hosts_file_path(), fs::path("tarnwickfiler_known_hosts"));
    EXPECT_EQ(default_pane_path(), fs::path("."));
    EXPECT_TRUE(fs::is_empty(root_ / "work"));  // nothing created
}

TEST_F(ConfigPaths, FallbackWhenOnlyTheLocalFolderIsMissing) {
    config_test::ScopedEnv::unset("XDG_DATA_HOME");
    config_test::ScopedEnv::set("HOME", "");  // roaming still comes from XDG_CONFIG_HOME
    EXPECT_FALSE(project_dirs().has_value());
    EXPECT_EQ(config_file_path(), fs::path("tarnwickfiler_config.json"));
    EXPECT_FALSE(fs::exists(root_ / "cfg"));
}

TEST_F(ConfigPaths, CacheFolderFromXdgElseHome) {
    struct Case {
        std::optional<std::string> xdg_cache, home;
        std::optional<fs::path> folder;
    };
    const Case cases[] = {
        {(root_ / "cache").string(), (root_ / "home").string(), root_ / "cache"},
        {"relative/cache", (root_ / "home").string(), root_ / "home" / ".cache"},  // not absolute: ignored
        {std::nullopt, (root_ / "home").string(), root_ / "home" / ".cache"},
        {std::nullopt, "", std::nullopt},  // HOME set but unusable
    };
    for (const Case& c : cases) {
        if (c.xdg_cache) config_test::ScopedEnv::set("XDG_CACHE_HOME", *c.xdg_cache);
        else config_test::ScopedEnv::unset("XDG_CACHE_HOME");
        config_test::ScopedEnv::set("HOME", *c.home);
        EXPECT_EQ(platform::user_cache_folder(), c.folder) << c.xdg_cache.value_or("(unset)") << " " << *c.home;
        // The desktop thumbnails are looked up in its "thumbnails" folder.
        const fs::path thumbnails = default_shell_thumbnail_settings().cache_root;
        EXPECT_EQ(thumbnails, c.folder ? *c.folder / "thumbnails" : fs::path()) << c.xdg_cache.value_or("(unset)");
    }
    EXPECT_FALSE(fs::exists(root_ / "cache"));  // looked up, not created
}

TEST_F(ConfigPaths, KnownHostsBesideTheConfiguration) {
    EXPECT_EQ(known_hosts_file_path(), config_dir() / "known_hosts");
    EXPECT_TRUE(fs::is_directory(config_dir()));
}

TEST_F(ConfigPaths, FileInTheWayIsIgnored) {
    fs::create_directories(config_dir().parent_path());
    config_test::write_file(config_dir(), "x");
    EXPECT_EQ(config_file_path(), config_dir() / "config.json");
    EXPECT_TRUE(fs::is_regular_file(config_dir()));
}

TEST_F(ConfigPaths, DefaultPanePathIsHome) {
    EXPECT_EQ(default_pane_path(), root_ / "home");
    EXPECT_EQ(default_pane_path_text(), (root_ / "home").string());
    config_test::ScopedEnv::set("HOME", "/home/\xff");
    EXPECT_EQ(default_pane_path(), fs::path("/home/\xff"));
    EXPECT_EQ(default_pane_path_text(), ".");  // never enters the record
}

}  // namespace
}  // namespace tf
