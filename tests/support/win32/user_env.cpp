#include "support/user_env.h"

namespace tf::test {

std::string private_temp_folder_name() { return "tarnwickfiler"; }

}  // namespace tf::test
