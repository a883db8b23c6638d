#include "platform/shared_library.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/win32/win_file.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

std::string load_error_text(const std::string& name, const std::string& reason) {
    return std::string(tr("Impossible de charger ", "Cannot load ")) + name + std::string(tr(" : ", ": ")) + reason;
}

// The system's text of the last error, without the "(os error N)" the loader's users
// never see on the other system either.
std::string last_load_error() {
    const DWORD code = ::GetLastError();
    if (code == 0) return std::string(tr("raison inconnue", "unknown reason"));
    return win::win32_error(code).text;
}

}  // namespace

// A bare name is looked for in the program's own folder and the system folder only (never
// the current folder, nor PATH); an absolute path loads that file, its own dependencies
// from its folder and the system folder.
Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
    if (name.empty())
        return std::unexpected(Error{load_error_text("\"\"", std::string(tr("nom vide", "empty name"))), std::nullopt});
    const std::wstring wide = win::to_wide(name);
    const bool has_folder = wide.find_first_of(L"/\\") != std::wstring::npos || wide.find(L':') != std::wstring::npos;
    const bool absolute = std::filesystem::path(wide).is_absolute();
    if (has_folder && !absolute)
        return std::unexpected(Error{
            load_error_text(name, std::string(tr("chemin relatif refuse", "relative path refused"))), std::nullopt});
    const DWORD flags = absolute ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                 : LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    std::wstring file = wide;
    if (absolute) std::replace(file.begin(), file.end(), L'/', L'\\');
    HMODULE h = ::LoadLibraryExW(file.c_str(), nullptr, flags);
    if (!h) return std::unexpected(Error{load_error_text(name, last_load_error()), std::nullopt});
    SharedLibrary lib;
    lib.name_ = name;
    lib.handle_ = reinterpret_cast<void*>(h);
    return lib;
}

SharedLibrary::SharedLibrary(SharedLibrary&& o) noexcept : name_(std::move(o.name_)), handle_(o.handle_) {
    o.handle_ = nullptr;
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& o) noexcept {
    if (this != &o) {
        if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
        name_ = std::move(o.name_);
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

Result<void*> SharedLibrary::symbol(const char* symbol) const {
    std::string reason;
    if (handle_) {
        ::SetLastError(0);
        if (FARPROC p = ::GetProcAddress(static_cast<HMODULE>(handle_), symbol)) return reinterpret_cast<void*>(p);
        reason = last_load_error();
    } else {
        reason = tr("bibliotheque non chargee", "library not loaded");
    }
    return std::unexpected(Error{std::string(tr("Impossible de trouver ", "Cannot find ")) + symbol +
                                     std::string(tr(" dans ", " in ")) + name_ + std::string(tr(" : ", ": ")) + reason,
                                 std::nullopt});
}

}  // namespace tf::platform
