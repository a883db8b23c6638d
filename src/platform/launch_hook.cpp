#include "platform/launch_hook.h"

#include <mutex>

namespace tf::platform {
namespace {

std::mutex g_hook_mutex;
LaunchHook g_hook;

}  // namespace

void set_launch_hook_for_tests(LaunchHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = std::move(hook);
}

std::optional<Result<void>> detail::launch_through_hook(const std::filesystem::path& path,
                                                        Sender<LaunchFailure>& failures) {
    std::lock_guard lock(g_hook_mutex);
    if (!g_hook) return std::nullopt;
    return g_hook(path, std::move(failures));
}

}  // namespace tf::platform
