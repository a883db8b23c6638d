/*
 * Supplies a fixed temp folder name and an empty list of environment names.
 */
#include "support/user_env.h"

namespace tf::test {

std::string private_temp_folder_name() { return "tarnwickfiler"; }

std::vector<std::pair<std::string, std::string>> environment_names(const UserEnv&) { return {}; }

}  // namespace tf::test
