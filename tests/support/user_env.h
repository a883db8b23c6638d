#pragma once
// The user's environment of a test: variables of the process set and put back, the user's
// folders pointed into the test's own tree on every system, and the name the program's
// private temporary folder takes in the user's temporary folder.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/known_folders.h"
#include "util/path_utf8.h"

namespace tf::test {

// The variable `name` of the process's environment, nullopt when it is not set.
std::optional<std::string> get_env(const std::string& name);
// Sets the variable `name` (nullopt removes it), as the process and the programs it starts
// see it.
void set_env(const std::string& name, const std::optional<std::string>& value);

// Variables of the environment put back as they were when the object goes.
class SavedEnv {
public:
    explicit SavedEnv(std::vector<std::string> names) {
        for (std::string& n : names) {
            auto value = get_env(n);
            saved_.emplace_back(std::move(n), std::move(value));
        }
    }
    ~SavedEnv() {
        for (const auto& [name, value] : saved_) set_env(name, value);
    }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The user's folders of a test while the object lives: the platform's lookups answer them
// on every system (platform::set_user_folders_for_tests), and HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME name them too, for what reads the environment itself (the programs a test
// starts, and the Linux lookups once a test drops the set folders to test the
// environment's own rules). The variables are put back and the set folders dropped when
// it goes.
class UserFolderScope {
public:
    UserFolderScope(const std::filesystem::path& home, const std::filesystem::path& roaming,
                    const std::filesystem::path& local)
        : env_({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        set_env("HOME", path_text(home));
        set_env("XDG_CONFIG_HOME", path_text(roaming));
        set_env("XDG_DATA_HOME", path_text(local));
        platform::set_user_folders_for_tests(platform::UserFolders{home, roaming, local, std::nullopt});
    }
    ~UserFolderScope() { platform::set_user_folders_for_tests(std::nullopt); }
    UserFolderScope(const UserFolderScope&) = delete;
    UserFolderScope& operator=(const UserFolderScope&) = delete;

private:
    static std::string path_text(const std::filesystem::path& p) { return path_utf8(p); }
    SavedEnv env_;
};

// The user's temporary folder (TMPDIR where Linux reads it, TMP and TEMP where Windows
// does) pointed at `folder` while the object lives.
class TempFolderScope {
public:
    explicit TempFolderScope(const std::filesystem::path& folder) {
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) set_env(name, path_utf8(folder));
    }

private:
    SavedEnv env_{{"TMPDIR", "TMP", "TEMP"}};
};

// The name of the program's private folder in the user's temporary folder
// (platform::private_temp_folder).
std::string private_temp_folder_name();

}  // namespace tf::test
