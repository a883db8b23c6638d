#include "platform/child_output.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32/win_file.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

// Tries before giving up when names keep appearing between the choice and the creation.
constexpr int kCreateAttempts = 32;

// The file's identity on its volume, from its handle.
Result<FileId> id_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!::GetFileInformationByHandle(h, &bh)) return std::unexpected(win::last_error());
    return FileId{bh.dwVolumeSerialNumber, (static_cast<std::uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow};
}

// True when `path` is, without following a link, the regular file `id`.
bool is_the_file(const std::filesystem::path& path, const FileId& id) {
    auto h = win::open_item(path, FILE_READ_ATTRIBUTES, /*follow=*/false);
    if (!h) return false;
    auto info = win::info_of_handle(h->get());
    return info && info->type == FileType::Regular && info->id == id;
}

}  // namespace

Result<ChildOutputFile> ChildOutputFile::create_beside(const std::filesystem::path& destination) {
    auto sid = win::user_sid();
    if (!sid) return std::unexpected(sid.error());
    auto security = win::user_only_security(*sid);
    if (!security) return std::unexpected(security.error());
    SECURITY_ATTRIBUTES sa{sizeof sa, security->get(), FALSE};
    Error last = os_error(EEXIST);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        // A folder only this user may enter, made new: nobody else can put a link in it.
        const std::filesystem::path folder = temp_path_beside(destination);
        auto wide_folder = win::wide_path(folder);
        if (!wide_folder) return std::unexpected(wide_folder.error());
        if (!::CreateDirectoryW(wide_folder->c_str(), &sa)) {
            last = win::last_error();
            if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return std::unexpected(last);
        }
        const std::filesystem::path path = folder / destination.filename();
        auto wide = win::wide_path(path);
        if (!wide) {
            (void)::RemoveDirectoryW(wide_folder->c_str());  // empty and ours; the error below says why
            return std::unexpected(wide.error());
        }
        // Kept open, sharing everything, so that the child opens and empties it again and
        // the rename may move it; the handle holds the identity the publication checks.
        HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            last = win::last_error();
            (void)::RemoveDirectoryW(wide_folder->c_str());  // empty and ours; the error below says why
            return std::unexpected(last);
        }
        win::Handle file(h);
        auto id = id_of(file.get());
        if (!id) {
            file = win::Handle();
            (void)::DeleteFileW(wide->c_str());              // the empty file just made
            (void)::RemoveDirectoryW(wide_folder->c_str());  // and its folder; the error below says why
            return std::unexpected(id.error());
        }
        ChildOutputFile f;
        f.path_ = path;
        f.argument_ = path_utf8(path);
        f.id_ = *id;
        f.handle_ = reinterpret_cast<long long>(file.release());
        return f;
    }
    return std::unexpected(last);
}

ChildOutputFile::~ChildOutputFile() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int ChildOutputFile::inherited_descriptor() const { return -1; }

bool ChildOutputFile::holds_data() const {
    LARGE_INTEGER size{};
    return handle_ != -1 && ::GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size) && win::value_of(size) > 0;
}

Result<void> ChildOutputFile::sync_data() {
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return std::unexpected(win::last_error());
    return {};
}

Result<void> ChildOutputFile::check_in_place() const {
    if (!is_the_file(path_, id_)) return std::unexpected(child_output_replaced_error(path_));
    return {};
}

Result<void> ChildOutputFile::publish_as(const std::filesystem::path& name) {
    if (auto in_place = check_in_place(); !in_place) return in_place;
    if (auto moved = rename_noreplace(path_, name); !moved) return moved;
    // An item swapped in between the check and the rename took the name: it goes (the
    // name was free before the rename, so it is no file of the user's) and the encode fails.
    if (!is_the_file(name, id_)) {
        if (auto wide = win::wide_path(name)) (void)::DeleteFileW(wide->c_str());  // the swapped item; reported below
        return std::unexpected(child_output_replaced_error(path_));
    }
    // The empty private folder; one left only takes a hidden name beside the output.
    if (auto folder = win::wide_path(path_.parent_path())) (void)::RemoveDirectoryW(folder->c_str());
    return {};
}

void discard_child_output(const std::filesystem::path& temp_path) {
    // A link in place of the file is removed itself, never its target; the folder goes
    // once empty. Either may be gone already, or stay as a hidden leftover only.
    if (auto wide = win::wide_path(temp_path)) (void)::DeleteFileW(wide->c_str());  // gone, or a leftover only
    if (auto folder = win::wide_path(temp_path.parent_path()))
        (void)::RemoveDirectoryW(folder->c_str());  // empty, or a hidden leftover only
}

}  // namespace tf::platform
