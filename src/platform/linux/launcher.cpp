/*
 * Opens a path with xdg-open without waiting for it to finish. A failure to start is returned
 * directly, while a later one reaches the caller through the failures channel, from a detached
 * thread that waits for the child. Success from the call therefore does not mean that the item was
 * opened.
 */
#include "platform/launcher.h"

#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/launch_hook.h"
#include "platform/process.h"
#include "util/lang.h"
#include "util/repaint.h"

namespace tf::platform {
namespace {

// The last non-empty line of xdg-open's error output.
std::string last_line(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
    const std::size_t nl = s.rfind('\n');
    return std::string(nl == std::string_view::npos ? s : s.substr(nl + 1));
}

}  // namespace

Result<void> open_with_default_app(const std::filesystem::path& path, Sender<LaunchFailure> failures) {
    if (auto hooked = detail::launch_through_hook(path, failures)) return std::move(*hooked);
    std::error_code ec;
    // An absolute path starts with '/', so a file named "-x" cannot be taken for an option of
    // xdg-open.
    std::filesystem::path abs = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) return std::unexpected(os_error(ec.value()));
    auto child = spawn_with_stderr_pipe({"xdg-open", abs.native()});
    if (!child) {
        Error e = child.error();
        e.text = fmt::format("xdg-open: {}", e.text);
        return std::unexpected(e);
    }
    // The thread outlives this call, so it holds its own child, sender and path instead of
    // references.
    std::thread([child = *child, failures = std::move(failures), abs]() mutable {
        const ProcessResult r = wait_spawned(child);
        if (r.exit_code == 0) return;
        std::string text = last_line(r.err);
        if (text.empty())
            text = fmt::format("{} {}", tr("xdg-open a echoue avec le code", "xdg-open failed with exit code"),
                               r.exit_code);
        // Sent before the repaint is requested, so that the repaint can already find the failure.
        failures.send(LaunchFailure{abs, std::move(text)});
        request_repaint();
    }).detach();
    return {};
}

}  // namespace tf::platform
