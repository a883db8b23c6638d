#include "platform/known_folders_system.h"

// windows.h comes first: the other system headers need its definitions.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace tf::platform {
namespace {

// SHGetKnownFolderPath for the current user, flags 0; the text is released in every case.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, 0, nullptr, &text);
    std::optional<std::filesystem::path> out;
    if (SUCCEEDED(hr) && text != nullptr) out = std::filesystem::path(std::wstring(text, ::lstrlenW(text)));
    ::CoTaskMemFree(text);
    return out;
}

}  // namespace

std::optional<std::filesystem::path> system_profile_folder() { return known_folder(FOLDERID_Profile); }

std::optional<std::filesystem::path> system_roaming_app_data_folder() { return known_folder(FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> system_local_app_data_folder() { return known_folder(FOLDERID_LocalAppData); }

// Windows has no cache folder of its own: data kept only to save work stays on this
// machine, in the local application data.
std::optional<std::filesystem::path> system_user_cache_folder() { return known_folder(FOLDERID_LocalAppData); }

std::filesystem::path system_temp_folder() {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
    if (n > 0 && n < MAX_PATH + 2) {
        std::wstring text(buf, n);
        if (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
        return std::filesystem::path(text);
    }
    if (auto local = system_local_app_data_folder()) return *local / "Temp";
    return std::filesystem::path(L"C:\\Windows\\Temp");
}

}  // namespace tf::platform
