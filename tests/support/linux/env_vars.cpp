/*
 * Reads and changes process environment variables; nullopt stands for an unset variable in both
 * directions, so a value read can be put back.
 */
#include "support/env_vars.h"

#include <stdlib.h>

namespace tf::test {

std::optional<std::string> env_var(const std::string& name) {
    const char* v = ::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

}  // namespace tf::test
