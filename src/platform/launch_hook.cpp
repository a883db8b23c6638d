/*
 * Keeps one process-wide launch hook: the setter stores it, and launch_through_hook passes it the
 * path and the failure sender, handing back whatever the call yields.
 */
#include "platform/launch_hook.h"

#include "platform/test_hook.h"

namespace tf::platform {
namespace {

detail::TestHook<LaunchHook> g_hook;

}  // namespace

void set_launch_hook_for_tests(LaunchHook hook) { g_hook.set(std::move(hook)); }

std::optional<Result<void>> detail::launch_through_hook(const std::filesystem::path& path,
                                                        Sender<LaunchFailure>& failures) {
    return g_hook.call(path, std::move(failures));
}

}  // namespace tf::platform
