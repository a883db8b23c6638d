#pragma once
// Test fixture for the configuration tests: a temporary folder, the user's known folders
// pointed into it, the current folder moved into it; all restored afterwards.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/user_env.h"

namespace tf::config_test {

// HOME and the XDG folders' variables, put back when the object goes. A test that sets or
// removes one of them tests how the environment gives the folders: the folders the fixture
// gave the platform's lookups are dropped.
class ScopedEnv : public test::ScopedEnvVars {
public:
    ScopedEnv() : ScopedEnvVars({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {}
    static void set(const char* name, const std::string& v) {
        platform::set_user_folders_for_tests({});
        test::set_env_var(name, v);
    }
    static void unset(const char* name) {
        platform::set_user_folders_for_tests({});
        test::set_env_var(name, std::nullopt);
    }
};

// A temporary folder holding home/ (the profile), cfg/ (the roaming application data,
// XDG_CONFIG_HOME), data/ (the local one, XDG_DATA_HOME) and work/ (the current folder
// during the test).
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "work");
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "work");
        folders_.emplace(root_);
    }
    void TearDown() override {
        folders_.reset();
        std::filesystem::current_path(old_cwd_);
    }

    std::filesystem::path config_dir() const { return root_ / "cfg" / "TarnwickFiler" / "TarnwickFiler" / "config"; }
    // The user's folders from now on: the fixture's, changed by `change`, and none of those
    // it left out (the system gives no such folder).
    template <class Change>
    void change_user_folders(Change change) {
        platform::UserFoldersForTests f = folders_->folders();
        f.others_missing = true;
        change(f);
        platform::set_user_folders_for_tests(std::move(f));
    }
    // The user's folders as a system without a profile folder gives them: none at all (the
    // temporary folder stays the fixture's).
    void no_user_folders() { platform::set_user_folders_for_tests({.temp = folders_->tmp(), .others_missing = true}); }

    test::TempDir dir_{std::filesystem::temp_directory_path()};
    std::filesystem::path root_ = dir_.path();
    std::filesystem::path old_cwd_;
    ScopedEnv env_;
    std::optional<test::UserEnv> folders_;
};

using tf::test::read_file;
using tf::test::write_file;

inline std::string golden(const char* name) {
    return read_file(tf::test::source_dir() / "tests" / "data" / "config" / name);
}

}  // namespace tf::config_test
