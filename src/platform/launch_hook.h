#pragma once
// The test hook of the launcher, the same on both systems.
#include <optional>

#include "platform/launcher.h"

namespace tf::platform::detail {

// The hook's result when tests set one (the launch then goes to it), else nullopt.
std::optional<Result<void>> launch_through_hook(const std::filesystem::path& path, Sender<LaunchFailure>& failures);

}  // namespace tf::platform::detail
