#include "platform/shell_icons.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "platform/win32/bitmap_pixels.h"
#include "platform/win32/com.h"
#include "platform/win32/win_text.h"

namespace tf::platform {
namespace {

// An icon handle destroyed when dropped.
struct OwnedIcon {
    HICON icon = nullptr;
    OwnedIcon() = default;
    OwnedIcon(const OwnedIcon&) = delete;
    OwnedIcon& operator=(const OwnedIcon&) = delete;
    ~OwnedIcon() {
        if (icon != nullptr) ::DestroyIcon(icon);
    }
};

}  // namespace

// The shell's file information for the name with the given attributes: the file need not
// exist, so nothing is opened.
std::optional<RgbaPixels> shell_icon_pixels(std::string_view name, bool is_dir, bool large) {
    const std::wstring wide = win::to_wide(name);
    if (wide.empty() || win::holds_nul(std::wstring_view(wide))) return std::nullopt;
    const win::ComApartment com;  // the shell's file information wants COM on the calling thread
    SHFILEINFOW info{};
    UINT flags = SHGFI_ICON | SHGFI_USEFILEATTRIBUTES;
    if (!large) flags |= SHGFI_SMALLICON;
    const DWORD attributes = is_dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    const DWORD_PTR found = ::SHGetFileInfoW(wide.c_str(), attributes, &info, sizeof info, flags);
    OwnedIcon icon;
    icon.icon = info.hIcon;
    if (found == 0 || icon.icon == nullptr) return std::nullopt;
    return win::icon_pixels(icon.icon);
}

// The shell answers each lookup itself: there is nothing to read ahead.
void prepare_shell_icons() {}

}  // namespace tf::platform
