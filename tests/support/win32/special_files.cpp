#include "support/special_files.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>

namespace tf::test {
namespace {

struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};

// The user this process runs as (its token's user), copied into `out`.
bool current_user(std::unique_ptr<char[]>& out) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD need = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &need);
    out.reset(new char[need > 0 ? need : 1]);
    const bool ok = ::GetTokenInformation(token, TokenUser, out.get(), need, &need) != 0;
    ::CloseHandle(token);
    return ok;
}

}  // namespace

bool make_fifo(const std::filesystem::path&) { return false; }

// GetNamedSecurityInfoW's access list: every entry one that allows this user, and a folder's
// protected from inheritance.
bool private_to_user(const std::filesystem::path& p) {
    std::unique_ptr<char[]> user;
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(p, ec);
    if (!std::filesystem::exists(p, ec) || !current_user(user)) return false;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(p.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                &sd) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, LocalFreer> freed(sd);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (dacl == nullptr || !::GetSecurityDescriptorControl(sd, &control, &revision) ||
        (folder && (control & SE_DACL_PROTECTED) == 0) || dacl->AceCount == 0)
        return false;
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (!::EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid)) return false;
    }
    return true;
}

// The first free letter from Y: down is the folder's drive while it is entered; the current
// folder then stays that drive's root, which leads nowhere once the letter is gone.
bool enter_gone_current_folder(const std::filesystem::path& scratch) {
    std::error_code ec;
    if (!std::filesystem::create_directory(scratch, ec)) return false;
    const DWORD used = ::GetLogicalDrives();
    for (wchar_t letter = L'Y'; letter >= L'D'; --letter) {
        if (used & (1u << (letter - L'A'))) continue;
        const wchar_t drive[] = {letter, L':', L'\0'};
        const wchar_t root[] = {letter, L':', L'\\', L'\0'};
        if (!::DefineDosDeviceW(0, drive, scratch.c_str())) return false;
        const bool entered = ::SetCurrentDirectoryW(root) != 0;
        const bool gone = ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive, nullptr) != 0;
        return entered && gone;
    }
    return false;
}

bool give_to_another_user(const std::filesystem::path&) { return false; }

}  // namespace tf::test
