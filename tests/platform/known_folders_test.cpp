// The folders a test gives in place of the user's own: each one given answers its lookup,
// the configuration folder is built from them, a folder not given keeps the system's
// answer, and dropping them gives the system's folders back.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/known_folders.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::optional<fs::path>> lookups() {
    return {profile_folder(), roaming_app_data_folder(), local_app_data_folder(), user_cache_folder(),
            project_config_folder()};
}

TEST(UserFoldersForTests, EachFolderGivenAnswersItsLookupUntilTheyAreDropped) {
    test::TempDir dir;
    const auto system = lookups();
    set_user_folders_for_tests(UserFolders{dir / "home", dir / "roaming", dir / "local", std::nullopt});
    EXPECT_EQ(profile_folder(), dir / "home");
    EXPECT_EQ(roaming_app_data_folder(), dir / "roaming");
    EXPECT_EQ(local_app_data_folder(), dir / "local");
    EXPECT_EQ(project_config_folder(), dir / "roaming" / "TarnwickFiler" / "TarnwickFiler" / "config");

    set_user_folders_for_tests(UserFolders{std::nullopt, std::nullopt, std::nullopt, dir / "cache"});
    EXPECT_EQ(user_cache_folder(), dir / "cache");
    EXPECT_EQ(profile_folder(), system[0]);
    EXPECT_EQ(roaming_app_data_folder(), system[1]);

    set_user_folders_for_tests(std::nullopt);
    EXPECT_EQ(lookups(), system);
}

}  // namespace
}  // namespace tf::platform
