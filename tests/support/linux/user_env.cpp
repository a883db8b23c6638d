#include "support/user_env.h"

#include <unistd.h>

namespace tf::test {

std::string private_temp_folder_name() { return "tarnwickfiler-" + std::to_string(::geteuid()); }

}  // namespace tf::test
