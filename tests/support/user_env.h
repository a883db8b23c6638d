#pragma once
// A test's own user folders under one folder, on either system: home/ (the profile), cfg/
// (the roaming settings, where config.json goes), data/ (the local data), cache/ and tmp/
// (the temporary files). The program's known-folder lookups answer them
// (platform::set_user_folders_for_tests: Windows looks its folders up by their ids,
// whatever the environment says), and on Linux HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and TMPDIR name them as well, for the programs a test starts. home/ and tmp/ are
// made at once, the others when the program writes there. When the object goes, the
// system's folders and the variables are back as they were.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/known_folders.h"
#include "support/env_vars.h"
#include "util/path_utf8.h"

namespace tf::test {

// The name of the program's private temporary folder in the temporary folder, each
// system's (platform/private_temp.h).
std::string private_temp_folder_name();

class UserEnv;
// The variables a UserEnv names its folders in, with their values. Linux: HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR. Windows: none. Its programs look
// their folders up by id, and under Wine those variables belong to the emulator, which reads
// them as Unix paths: its Recycle Bin takes its folder from XDG_DATA_HOME once per process,
// and a Windows path there made every move to the bin of that process fail.
std::vector<std::pair<std::string, std::string>> environment_names(const UserEnv& env);

class UserEnv {
public:
    explicit UserEnv(std::filesystem::path root) : root_(std::move(root)) {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(tmp());
        platform::set_user_folders_for_tests(folders());
        for (const auto& [name, value] : environment_names(*this)) set_env_var(name, value);
    }
    ~UserEnv() { platform::set_user_folders_for_tests({}); }
    UserEnv(const UserEnv&) = delete;
    UserEnv& operator=(const UserEnv&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path cfg() const { return root_ / "cfg"; }
    std::filesystem::path data() const { return root_ / "data"; }
    std::filesystem::path cache() const { return root_ / "cache"; }
    std::filesystem::path tmp() const { return root_ / "tmp"; }
    // The program's private temporary folder in tmp/ (not made here).
    std::filesystem::path private_temp() const { return tmp() / private_temp_folder_name(); }
    // The folders the platform's lookups are given.
    platform::UserFoldersForTests folders() const {
        return {
            .profile = home(), .roaming_app_data = cfg(), .local_app_data = data(), .cache = cache(), .temp = tmp()};
    }
    // The program's configuration folder in cfg/.
    std::filesystem::path config_dir() const { return cfg() / "TarnwickFiler" / "TarnwickFiler" / "config"; }

private:
    ScopedEnvVars saved_{{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}};
    std::filesystem::path root_;
};

}  // namespace tf::test
