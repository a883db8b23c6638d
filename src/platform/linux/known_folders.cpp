/*
 * Finds the user's base folders. The configuration, data and cache lookups share one order: the
 * folder set by a test, the XDG variable, then a fixed place under profile_folder. The temporary
 * folder depends on TMPDIR alone, and no lookup checks that its folder exists.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tf::platform {
namespace {

// An environment value counts only when it is an absolute path (the XDG rule).
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    // An empty value fails here too, as its first character is the terminator.
    if (v == nullptr || v[0] != '/') return std::nullopt;
    return std::filesystem::path(v);
}

// The folder a test gave in place of the user's (`field` of its set), if any.
std::optional<std::filesystem::path> test_folder(std::optional<std::filesystem::path> UserFolders::*field) {
    // A set whose field is empty gives none as well, so the caller goes on to the environment.
    if (auto set = detail::user_folders_for_tests()) return (*set).*field;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> profile_folder() {
    if (auto p = test_folder(&UserFolders::profile)) return p;
    if (auto home = absolute_env("HOME")) return home;
    // The password database is consulted only when HOME is unset; an empty or relative HOME ends
    // the search.
    if (std::getenv("HOME") != nullptr) return std::nullopt;  // set but unusable
    struct passwd pw {};
    struct passwd* found = nullptr;
    // The strings of the entry live in this buffer, so the path is copied out before returning. An
    // entry that does not fit makes the call fail, and the result is none.
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
        found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> roaming_app_data_folder() {
    if (auto p = test_folder(&UserFolders::roaming_app_data)) return p;
    if (auto p = absolute_env("XDG_CONFIG_HOME")) return p;
    if (auto home = profile_folder()) return *home / ".config";
    return std::nullopt;
}

std::optional<std::filesystem::path> local_app_data_folder() {
    if (auto p = test_folder(&UserFolders::local_app_data)) return p;
    if (auto p = absolute_env("XDG_DATA_HOME")) return p;
    if (auto home = profile_folder()) return *home / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> user_cache_folder() {
    if (auto p = test_folder(&UserFolders::cache)) return p;
    if (auto p = absolute_env("XDG_CACHE_HOME")) return p;
    if (auto home = profile_folder()) return *home / ".cache";
    return std::nullopt;
}

std::filesystem::path temp_folder() {
    if (auto p = absolute_env("TMPDIR")) return *p;
    return "/tmp";
}

}  // namespace tf::platform
