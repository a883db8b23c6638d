/*
 * Keeps temporary files in a folder reserved for the current user and writes them there. Both
 * folder functions go through make_folder, which creates what is missing, then checks the owner
 * and resets the access list at every call; a subfolder is handled only after its base. The
 * writing functions check only that the folder they get is a real one, so its privacy rests on
 * having obtained it from the folder functions. A whole file is written under a temporary name and
 * then renamed, while an append goes straight to the named file.
 */
#include "platform/private_temp.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/known_folders.h"
#include "platform/win32/win_file.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

Error refused(std::string_view what, const std::filesystem::path& p) {
    return Error{fmt::format("{} {}", what, win::to_utf8(p.native())), std::nullopt};
}

// Opens an existing folder without following a link, checks it is this user's, and gives
// it an access list of this user alone (nothing inherited from the folder above).
Result<void> check_own_folder(const std::filesystem::path& p) {
    // READ_CONTROL serves to read the owner and WRITE_DAC to replace the access list. Type, owner
    // and list all go through this one handle, so they concern the same folder even if its name is
    // given to another item meanwhile.
    auto h = win::open_item(p, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, false);
    if (!h) return std::unexpected(h.error());
    auto info = win::info_of_handle(h->get());
    if (!info) return std::unexpected(info.error());
    if (info->type != FileType::Directory)
        return std::unexpected(
            refused(tr("dossier temporaire refuse (pas un dossier) :", "temporary folder refused (not a folder):"), p));
    auto sid = win::user_sid();
    if (!sid) return std::unexpected(sid.error());
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (DWORD rc = ::GetSecurityInfo(h->get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                     nullptr, &sd);
        rc != ERROR_SUCCESS)
        return std::unexpected(win::win32_error(rc));
    // `owner` points into this descriptor, which must therefore outlive the conversion to text
    // below.
    std::unique_ptr<void, win::LocalFreer> sd_freed(sd);
    wchar_t* owner_text = nullptr;
    if (!::ConvertSidToStringSidW(owner, &owner_text)) return std::unexpected(win::last_error());
    std::unique_ptr<void, win::LocalFreer> owner_freed(owner_text);
    if (*sid != owner_text)
        return std::unexpected(refused(tr("dossier temporaire refuse (appartient a un autre utilisateur) :",
                                          "temporary folder refused (owned by another user):"),
                                       p));
    // `dacl` will point into `own`, so `own` has to stay alive until SetSecurityInfo has returned.
    auto own = win::user_only_security(*sid);
    if (!own) return std::unexpected(own.error());
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(own->get(), &present, &dacl, &defaulted))
        return std::unexpected(win::last_error());
    // The PROTECTED flag is what cuts inheritance; without it the entries of the folder above
    // could still apply.
    if (DWORD rc =
            ::SetSecurityInfo(h->get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
        rc != ERROR_SUCCESS)
        return std::unexpected(win::win32_error(rc));
    return {};
}

// Makes the folder when missing; an existing item is looked at by check_own_folder.
Result<void> make_folder(const std::filesystem::path& p) {
    // "Already exists" is no failure, as another process may have made the folder first. A folder
    // just made is checked as well, since that step gives it its access list.
    if (auto made = make_dir(p); !made && !is_already_exists(made.error())) return made;
    return check_own_folder(p);
}

Error invalid_name(bool folder) {
    return Error{std::string(folder ? tr("nom de dossier invalide", "invalid folder name")
                                    : tr("nom de fichier invalide", "invalid file name")),
                 std::nullopt};
}

}  // namespace

Result<std::filesystem::path> private_temp_folder() {
    const std::filesystem::path p = temp_folder() / L"tarnwickfiler";
    if (auto r = make_folder(p); !r) return std::unexpected(r.error());
    return p;
}

Result<std::filesystem::path> private_temp_subfolder(std::string_view name) {
    // On NTFS a colon names a stream: "a:b" would be the stream "b" of the item "a", not an item
    // of its own.
    if (!is_safe_file_name(name) || name.find(':') != std::string_view::npos)
        return std::unexpected(invalid_name(true));
    auto base = private_temp_folder();
    if (!base) return std::unexpected(base.error());
    const std::filesystem::path p = *base / win::to_wide(name);
    if (auto r = make_folder(p); !r) return std::unexpected(r.error());
    return p;
}

Result<void> write_temp_file(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    // The whole content goes as a single piece, so it gets the same temporary file and rename as
    // streamed content.
    return write_temp_file_streamed(folder, name,
                                    [&](const TempWrite& write) { return write(bytes.data(), bytes.size()); });
}

namespace {

// The folder itself, not a link to one.
Result<void> require_real_folder(const std::filesystem::path& folder) {
    auto info = lstat_info(folder);
    if (!info) return std::unexpected(info.error());
    if (info->type != FileType::Directory) return std::unexpected(os_error(ENOTDIR));
    return {};
}

}  // namespace

// `produce` sends the content piece by piece to the temporary file. Until the rename, a file
// already under the final name keeps its content, and a failure in `produce`, the flush, the close
// or the rename goes through `drop`.
Result<void> write_temp_file_streamed(const std::filesystem::path& folder, std::string_view name,
                                      const std::function<Result<void>(const TempWrite&)>& produce) {
    if (!is_safe_file_name(name) || name.find(':') != std::string_view::npos)
        return std::unexpected(invalid_name(false));
    if (auto real = require_real_folder(folder); !real) return real;
    // The process number separates running processes and the counter separates calls within one,
    // on whatever thread: the first call in process 4120 uses ".tarnwickfiler-tmp-4120-0". Being
    // in the target folder, the file is renamed without changing folder.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path tmp = folder / (L".tarnwickfiler-tmp-" + std::to_wstring(::GetCurrentProcessId()) +
                                                L"-" + std::to_wstring(counter.fetch_add(1)));
    auto file = WriteFile::create_new(tmp, 0600);
    // Returns without `drop`: no file was made here, so there is none to remove.
    if (!file) return std::unexpected(file.error());
    auto drop = [&](Error e) -> Result<void> {
        (void)file->close();     // the file goes anyway; the first error is the one returned
        (void)remove_file(tmp);  // a leftover under the temporary name only
        return std::unexpected(std::move(e));
    };
    // Holds a reference to the local `file`, so `produce` must not keep it for use after this
    // call.
    const TempWrite write = [&](const char* data, std::size_t size) -> Result<void> {
        return file->write_all(data, size);
    };
    if (auto r = produce(write); !r) return drop(std::move(r.error()));
    // Flushed before the rename, so that the final name is not given to content the disk does not
    // hold yet.
    if (auto s = file->sync(); !s) return drop(std::move(s.error()));
    if (auto c = file->close(); !c) return drop(std::move(c.error()));
    if (auto r = rename_replace(tmp, folder / win::to_wide(name)); !r) return drop(std::move(r.error()));
    return {};
}

// Creates the file when missing. There is no temporary copy here: if a later write fails, the
// bytes already added stay in the file.
Result<void> append_to_file(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    if (!is_safe_file_name(name) || name.find(':') != std::string_view::npos)
        return std::unexpected(invalid_name(false));
    if (auto real = require_real_folder(folder); !real) return real;
    auto wide = win::wide_path(folder / win::to_wide(name));
    if (!wide) return std::unexpected(wide.error());
    // With append access and no general write access, each write lands at the end of the file.
    // Sharing for reading only keeps other writers out while the handle is open. The reparse flag
    // opens a link itself rather than its target, so the type check below can refuse it.
    HANDLE h = ::CreateFileW(wide->c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win::last_error());
    win::Handle owned(h);
    auto info = win::info_of_handle(h);
    if (!info) return std::unexpected(info.error());
    if (info->type == FileType::Symlink) return std::unexpected(os_error(ELOOP));
    if (info->type != FileType::Regular) return std::unexpected(not_a_regular_file_error());
    while (!bytes.empty()) {
        DWORD put = 0;
        // WriteFile takes a 32-bit count, so a long text goes in pieces of at most 1 GiB: 2.5 GiB
        // takes three full writes. An empty text skips the loop, yet the file has been created.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(h, bytes.data(), want, &put, nullptr)) return std::unexpected(win::last_error());
        // A write that succeeds with no byte taken would otherwise repeat without end.
        if (put == 0) return std::unexpected(os_error(EIO));
        bytes.remove_prefix(put);
    }
    return {};
}

}  // namespace tf::platform
