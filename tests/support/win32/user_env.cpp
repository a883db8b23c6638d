#include "support/user_env.h"

namespace tf::test {

std::string private_temp_folder_name() { return "tarnwickfiler"; }

void name_in_environment(const UserEnv&) {}

}  // namespace tf::test
