#include "support/user_env.h"

#include <unistd.h>

namespace tf::test {

std::string private_temp_folder_name() { return "tarnwickfiler-" + std::to_string(::geteuid()); }

void name_in_environment(const UserEnv& env) {
    set_env_var("HOME", path_utf8(env.home()));
    set_env_var("XDG_CONFIG_HOME", path_utf8(env.cfg()));
    set_env_var("XDG_DATA_HOME", path_utf8(env.data()));
    set_env_var("XDG_CACHE_HOME", path_utf8(env.cache()));
    set_env_var("TMPDIR", path_utf8(env.tmp()));
}

}  // namespace tf::test
