#include "platform/launcher.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>

#include "platform/launch_hook.h"
#include "platform/thread.h"
#include "platform/win32/com.h"
#include "platform/win32/win_file.h"
#include "util/lang.h"
#include "util/repaint.h"

// The shell opens the file with the application its type is associated with
// (ShellExecuteExW, the default verb). The shell may load extensions and take its time, so
// it runs on a helper thread with a single-threaded apartment, as it asks for; a refusal
// (no associated application, a missing file) arrives later on the failure channel.
namespace tf::platform {
namespace {

// The shell's answer for `path`: empty on success, else the system's text.
std::string shell_open(const std::filesystem::path& path) {
    const win::ComApartment com;
    std::wstring file = path.native();
    std::replace(file.begin(), file.end(), L'/', L'\\');
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    std::string error;
    if (!::ShellExecuteExW(&info)) error = win::win32_error(::GetLastError()).text;
    return error;
}

}  // namespace

Result<void> open_with_default_app(const std::filesystem::path& path, Sender<LaunchFailure> failures) {
    if (auto hooked = detail::launch_through_hook(path, failures)) return std::move(*hooked);
    // A name the system would cut short at a NUL would open another file.
    if (win::holds_nul(path)) return std::unexpected(win::errno_error(EINVAL));
    std::error_code ec;
    std::filesystem::path abs = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) return std::unexpected(win::error_of_code(ec));
    // Not a std::thread detached at once: the MinGW-w64 threads library loses such a thread
    // now and then (platform/scoped_thread.cpp).
    const bool started = spawn_detached_thread([abs, failures = std::move(failures)]() mutable {
        std::string text = shell_open(abs);
        if (text.empty()) return;
        failures.send(LaunchFailure{abs, std::move(text)});
        request_repaint();
    });
    if (!started)
        return std::unexpected(
            Error{std::string(tr("le lanceur n'a pas pu demarrer : ", "the launcher could not start: ")) +
                      os_error(EAGAIN).text,
                  std::nullopt});
    return {};
}

}  // namespace tf::platform
