// The user's folders as Linux names them: the XDG base-directory variables, absolute ones
// only, else folders under HOME, which counts only when absolute; a name of bytes that are
// not UTF-8 (Windows names are UTF-16). The platform answers from the environment here, not
// from the tests' folders.
#include <gtest/gtest.h>

#include "app/config_paths.h"
#include "config_test_env.h"
#include "platform/known_folders.h"
#include "thumbnails/shell_thumbnail.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// The fixture's folders named by HOME and the XDG variables alone (support/user_env.h), put
// back after the case (the fixture's ScopedEnv).
class ConfigPathsXdg : public config_test::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        platform::set_user_folders_for_tests({});
    }
    static void set(const char* name, const std::optional<std::string>& v) { test::set_env_var(name, v); }
};

TEST_F(ConfigPathsXdg, TheFixturesFoldersComeFromTheEnvironment) {
    EXPECT_EQ(platform::profile_folder(), root_ / "home");
    EXPECT_EQ(config_file_path(), config_dir() / "config.json");
    EXPECT_EQ(platform::user_cache_folder(), root_ / "cache");
}

TEST_F(ConfigPathsXdg, RoamingFromHomeWhenXdgIsUnset) {
    set("XDG_CONFIG_HOME", std::nullopt);
    set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(config_file_path(),
              root_ / "home" / ".config" / "TarnwickFiler" / "TarnwickFiler" / "config" / "config.json");
    const auto dirs = project_dirs();
    ASSERT_TRUE(dirs.has_value());
    EXPECT_EQ(dirs->config_dir, root_ / "home" / ".config" / "TarnwickFiler" / "TarnwickFiler" / "config");
    set("HOME", "");  // and nothing once HOME is unusable too
    EXPECT_FALSE(project_dirs().has_value());
}

TEST_F(ConfigPathsXdg, OnlyAnAbsoluteHomeIsTheProfile) {
    const std::pair<std::string, std::optional<fs::path>> cases[] = {
        {(root_ / "home").string(), root_ / "home"}, {"relative", std::nullopt}, {"", std::nullopt}};
    for (const auto& [home, profile] : cases) {
        set("HOME", home);
        EXPECT_EQ(platform::profile_folder(), profile) << home;
        EXPECT_EQ(default_pane_path(), profile.value_or(".")) << home;
    }
}

TEST_F(ConfigPathsXdg, CacheFolderFromXdgElseHome) {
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
        set("XDG_CACHE_HOME", c.xdg_cache);
        set("HOME", c.home);
        EXPECT_EQ(platform::user_cache_folder(), c.folder) << c.xdg_cache.value_or("(unset)") << " " << *c.home;
        // The desktop thumbnails are looked up in its "thumbnails" folder.
        const fs::path thumbnails = default_shell_thumbnail_settings().cache_root;
        EXPECT_EQ(thumbnails, c.folder ? *c.folder / "thumbnails" : fs::path()) << c.xdg_cache.value_or("(unset)");
    }
    EXPECT_FALSE(fs::exists(root_ / "cache"));  // looked up, not created
}

TEST_F(ConfigPathsXdg, AHomeOfBytesThatAreNotUtf8NeverEntersTheRecord) {
    set("HOME", "/home/\xff");
    EXPECT_EQ(default_pane_path(), fs::path("/home/\xff"));
    EXPECT_EQ(default_pane_path_text(), ".");
}

}  // namespace
}  // namespace tf
