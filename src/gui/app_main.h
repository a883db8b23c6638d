#pragma once
#include <optional>
#include <string>

#include "app/config.h"

namespace tf {

// Steps before the window opens: the configuration loaded (or the defaults) with its nine
// session slots, both language flags set from it, and the start path found.
struct Startup {
    AppConfig config;
    bool config_rejected = false;
    std::optional<std::string> start_path;
};
Startup prepare_startup(int argc, const char* const* argv);

// The program from start to end; returns the process exit status.
int app_main(int argc, char** argv);

}  // namespace tf
