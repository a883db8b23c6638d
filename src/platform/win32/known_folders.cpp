#include "platform/known_folders.h"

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

// The folder a test gave in place of the user's (`field` of its set), else the system's.
std::optional<std::filesystem::path> user_folder(std::optional<std::filesystem::path> UserFolders::*field,
                                                 REFKNOWNFOLDERID id) {
    if (auto set = detail::user_folders_for_tests(); set && (*set).*field) return (*set).*field;
    return known_folder(id);
}

}  // namespace

std::optional<std::filesystem::path> profile_folder() { return user_folder(&UserFolders::profile, FOLDERID_Profile); }

std::optional<std::filesystem::path> roaming_app_data_folder() {
    return user_folder(&UserFolders::roaming_app_data, FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> local_app_data_folder() {
    return user_folder(&UserFolders::local_app_data, FOLDERID_LocalAppData);
}

// Windows has no cache folder of its own: data kept only to save work stays on this
// machine, in the local application data.
std::optional<std::filesystem::path> user_cache_folder() {
    if (auto set = detail::user_folders_for_tests(); set && set->cache) return set->cache;
    return local_app_data_folder();
}

std::filesystem::path temp_folder() {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
    if (n > 0 && n < MAX_PATH + 2) {
        std::wstring text(buf, n);
        if (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
        return std::filesystem::path(text);
    }
    if (auto local = local_app_data_folder()) return *local / "Temp";
    return std::filesystem::path(L"C:\\Windows\\Temp");
}

}  // namespace tf::platform
