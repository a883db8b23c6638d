/*
 * Builds the per-user name of the private temporary folder, and pairs the home, XDG and temp
 * variables with the folders of a UserEnv.
 */
#include "support/user_env.h"

#include <unistd.h>

namespace tf::test {

// Effective user id 1000 gives "tarnwickfiler-1000".
std::string private_temp_folder_name() { return "tarnwickfiler-" + std::to_string(::geteuid()); }

std::vector<std::pair<std::string, std::string>> environment_names(const UserEnv& env) {
    return {{"HOME", path_utf8(env.home())},
            {"XDG_CONFIG_HOME", path_utf8(env.cfg())},
            {"XDG_DATA_HOME", path_utf8(env.data())},
            {"XDG_CACHE_HOME", path_utf8(env.cache())},
            {"TMPDIR", path_utf8(env.tmp())}};
}

}  // namespace tf::test
