#include "support/user_env.h"

#include <stdlib.h>
#include <unistd.h>

namespace tf::test {

std::optional<std::string> get_env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

std::string private_temp_folder_name() { return "tarnwickfiler-" + std::to_string(::geteuid()); }

}  // namespace tf::test
