// The user's known folders a test gives in place of the system's (support/user_env.h), on
// both systems: every lookup answers them, the private temporary folder is made in the
// given one, the variables name them (on Linux), and all is back as it was once the guard goes.
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/private_temp.h"
#include "support/env_vars.h"
#include "support/temp_dir.h"
#include "support/user_env.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

struct Lookups {
    std::optional<fs::path> roaming, local, cache, profile, config;
    fs::path temp;
    bool operator==(const Lookups&) const = default;
};

Lookups lookups() {
    return Lookups{roaming_app_data_folder(), local_app_data_folder(), user_cache_folder(),
                   profile_folder(),          project_config_folder(), temp_folder()};
}

std::vector<std::optional<std::string>> variables() {
    std::vector<std::optional<std::string>> out;
    for (const char* n : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        out.push_back(test::env_var(n));
    return out;
}

TEST(UserFoldersForTests, EveryLookupAnswersTheGivenFoldersUntilTheGuardGoes) {
    const Lookups system = lookups();
    const auto system_variables = variables();
    test::TempDir tmp;
    {
        const test::UserEnv env(tmp / "utilisateur \xC3\xA9t\xC3\xA9");
        EXPECT_EQ(lookups(), (Lookups{env.cfg(), env.data(), env.cache(), env.home(), env.config_dir(), env.tmp()}));
        EXPECT_TRUE(fs::is_directory(env.home()));
        const auto private_temp = private_temp_folder();
        ASSERT_TRUE(private_temp) << private_temp.error().text;
        EXPECT_EQ(*private_temp, env.private_temp());
        EXPECT_TRUE(fs::is_directory(*private_temp));
        // The variables the system's programs read name the folders too; the others stay.
        auto named = system_variables;
        const std::vector<std::string> names{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"};
        for (const auto& [name, value] : test::environment_names(env))
            named[std::find(names.begin(), names.end(), name) - names.begin()] = value;
        EXPECT_EQ(variables(), named);
    }
    EXPECT_EQ(lookups(), system);
    EXPECT_EQ(variables(), system_variables);

    // A folder left out is still the system's.
    set_user_folders_for_tests(UserFoldersForTests{.temp = tmp.path()});
    Lookups only_temp = system;
    only_temp.temp = tmp.path();
    EXPECT_EQ(lookups(), only_temp);
    // Unless the test says the system has none of them: the temporary folder stays.
    set_user_folders_for_tests(UserFoldersForTests{.profile = tmp.path(), .others_missing = true});
    EXPECT_EQ(lookups(), (Lookups{std::nullopt, std::nullopt, std::nullopt, tmp.path(), std::nullopt, system.temp}));
    set_user_folders_for_tests({});
    EXPECT_EQ(lookups(), system);
}

}  // namespace
}  // namespace tf::platform
