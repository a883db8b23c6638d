#pragma once
// The platform's launcher: opens a file with the application associated
// with its type. On Linux: `xdg-open` with the absolute path as its one argument (so a
// name starting with '-' is never an option), started with an argument vector, never
// through a shell. Without a desktop session xdg-open returns only when the opened
// application exits, so the child is waited for on a helper thread; a non-zero exit
// arrives later on the failure channel (and asks for a frame).
#include <filesystem>
#include <functional>
#include <string>

#include "util/channel.h"
#include "util/error.h"

namespace tf::platform {

struct LaunchFailure {
    std::filesystem::path path;
    std::string error;  // the launcher's error text
};

// Error now: the launcher could not be started (or the path is not absolute and cannot
// be made so). Success: it runs; a failure it reports is sent on `failures` later.
Result<void> open_with_default_app(const std::filesystem::path& path, Sender<LaunchFailure> failures);

// Tests may watch what is opened instead of starting xdg-open: the hook returns the
// immediate result; set an empty function to restore the real launcher.
using LaunchHook = std::function<Result<void>(const std::filesystem::path&, Sender<LaunchFailure>)>;
void set_launch_hook_for_tests(LaunchHook hook);

}  // namespace tf::platform
