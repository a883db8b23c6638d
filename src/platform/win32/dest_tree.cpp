#include "platform/dest_tree_system.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/win32/win_file.h"

namespace tf::platform {

// An open folder of a tree. Every folder from the root down is held open without sharing
// the right to delete, so none of them can be renamed, removed or swapped for a link while
// the tree is written: the path kept beside the handle stays the folder's.
struct DestDir {
    win::Handle handle;
    std::wstring path;  // the long form
    DestDirPtr parent;
    // Its file system made no hard link: its files go the way of a cleared mark since.
    mutable std::atomic<bool> no_links{false};
};

namespace {

Error os_fail(int code) { return os_error(code); }

std::wstring child_path(const DestDir& dir, const std::string& name) {
    std::wstring p = dir.path;
    if (p.back() != L'\\') p += L'\\';
    return p + win::to_wide(name);
}

// Opens the folder at `wide`; `follow` false refuses a link or anything but a folder there.
Result<DestDirPtr> open_folder(const std::wstring& wide, bool follow, DestDirPtr parent) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win::last_error());
    win::Handle owned(h);
    auto info = win::info_of_handle(h);
    if (!info) return std::unexpected(info.error());
    if (info->type != FileType::Directory) return std::unexpected(os_fail(ENOTDIR));
    auto f = std::make_shared<DestDir>();
    f->handle = std::move(owned);
    f->path = wide;
    f->parent = std::move(parent);
    return DestDirPtr(std::move(f));
}

std::wstring temp_name() {
    static std::atomic<unsigned> counter{0};
    return L".tarnwickfiler-tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1));
}

// A real folder (not a link to one) at `wide`.
bool is_real_folder(const std::wstring& wide) {
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

// --- PendingFile ---

struct PendingFile::State {
    DestDirPtr dir;
    win::Handle file;
    std::wstring name;
    std::wstring temp;             // the hidden name it has until commit
    bool delete_on_close = false;  // it goes by itself when dropped
    bool opened_to_go = false;     // made to go when closed (named by a hard link)
    bool committed = false;

    ~State() {
        if (committed || delete_on_close || temp.empty()) return;
        file = win::Handle();
        ::DeleteFileW((dir->path + L"\\" + temp).c_str());
    }
};

PendingFile::PendingFile() = default;
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() = default;

namespace {

Result<void> write_fully(HANDLE h, const char* p, std::size_t n, std::optional<std::uint64_t> offset) {
    while (n > 0) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        DWORD put = 0;
        OVERLAPPED at{};
        if (offset) {
            at.Offset = static_cast<DWORD>(*offset & 0xffffffffu);
            at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
        }
        if (!::WriteFile(h, p, want, &put, offset ? &at : nullptr)) return std::unexpected(win::last_error());
        if (put == 0) return std::unexpected(os_fail(EIO));
        p += put;
        n -= put;
        if (offset) *offset += put;
    }
    return {};
}

}  // namespace

Result<void> PendingFile::write_all(const void* buf, std::size_t n) {
    return write_fully(s_->file.get(), static_cast<const char*>(buf), n, std::nullopt);
}

Result<void> PendingFile::write_at(std::uint64_t offset, const void* buf, std::size_t n) {
    // A write at an offset moves the handle's position: it is put back after.
    LARGE_INTEGER zero{};
    LARGE_INTEGER pos{};
    if (!::SetFilePointerEx(s_->file.get(), zero, &pos, FILE_CURRENT)) return std::unexpected(win::last_error());
    auto r = write_fully(s_->file.get(), static_cast<const char*>(buf), n, offset);
    if (!::SetFilePointerEx(s_->file.get(), pos, nullptr, FILE_BEGIN) && r) return std::unexpected(win::last_error());
    return r;
}

Result<void> PendingFile::truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO eof{};
    eof.EndOfFile = win::large_of(static_cast<std::int64_t>(size));
    if (!::SetFileInformationByHandle(s_->file.get(), FileEndOfFileInfo, &eof, sizeof eof))
        return std::unexpected(win::last_error());
    if (!::SetFilePointerEx(s_->file.get(), eof.EndOfFile, nullptr, FILE_BEGIN))
        return std::unexpected(win::last_error());
    return {};
}

Result<void> PendingFile::sync() {
    if (!::FlushFileBuffers(s_->file.get())) return std::unexpected(win::last_error());
    return {};
}

Result<void> PendingFile::set_times(std::optional<std::int64_t> atime_ns, std::optional<std::int64_t> mtime_ns) {
    FILE_BASIC_INFO set{};  // a zero time stays as it is
    if (atime_ns) set.LastAccessTime = win::large_of(win::filetime_of_ns(*atime_ns));
    if (mtime_ns) set.LastWriteTime = win::large_of(win::filetime_of_ns(*mtime_ns));
    if (!::SetFileInformationByHandle(s_->file.get(), FileBasicInfo, &set, sizeof set))
        return std::unexpected(win::last_error());
    return {};
}

namespace {

bool is_exists_code(DWORD code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }

// The new name of a file made to go when closed, as a hard link: when the handle closes,
// the temporary name goes and the new one stays. A taken name is replaced once the data
// is on the disk. Nullopt where the file system makes no hard link, or refuses one (the
// caller copies the bytes into a file of the other way, whose own errors it then reports).
std::optional<Result<void>> name_by_link(HANDLE h, const std::wstring& target) {
    // The attributes belong to the file, whichever name shows it.
    if (!win::set_attributes(h, FILE_ATTRIBUTE_NORMAL)) return std::unexpected(win::last_error());
    if (win::link_by_handle(h, target, false)) return Result<void>{};
    const DWORD code = ::GetLastError();
    // No hard link on this file system, or none to a file made to go when closed.
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_PARAMETER ||
        code == ERROR_ACCESS_DENIED)
        return std::nullopt;
    if (!is_exists_code(code)) return std::unexpected(win::win32_error(code));
    if (!::FlushFileBuffers(h)) return std::unexpected(win::last_error());
    if (is_real_folder(target)) return std::unexpected(os_fail(EISDIR));
    if (!win::link_by_handle(h, target, true)) return std::unexpected(win::last_error());
    return Result<void>{};
}

// Copies the bytes of `from` into the pending file `to`.
Result<void> copy_into(HANDLE from, PendingFile& to) {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(from, zero, nullptr, FILE_BEGIN)) return std::unexpected(win::last_error());
    std::vector<char> buf(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr))
            return std::unexpected(win::last_error());
        if (got == 0) return {};
        if (auto w = to.write_all(buf.data(), got); !w) return w;
    }
}

}  // namespace

Result<void> PendingFile::commit() {
    State& s = *s_;
    HANDLE h = s.file.get();
    const std::wstring target = child_path(*s.dir, win::to_utf8(s.name));
    if (is_real_folder(target)) return std::unexpected(os_fail(EISDIR));
    const auto named = [&]() -> Result<void> {
        s.committed = true;
        s.file = win::Handle();
        return {};
    };
    if (s.opened_to_go) {
        if (auto linked = name_by_link(h, target)) {
            if (!*linked) return *linked;
            return named();  // the temporary name goes with the handle
        }
        // No hard link here: the bytes go into a file of the other way, named as it is.
        s.dir->no_links = true;
        auto other = new_pending_file(s.dir, win::to_utf8(s.name));
        if (!other) return std::unexpected(other.error());
        if (auto c = copy_into(h, *other); !c) return c;
        FILE_BASIC_INFO times{};  // the times it was given (zero: kept), its attributes its own
        if (::GetFileInformationByHandleEx(h, FileBasicInfo, &times, sizeof times)) {
            times.ChangeTime = LARGE_INTEGER{};
            times.FileAttributes = 0;
            // Times are carried over when they can be, as set_times' callers take them.
            (void)::SetFileInformationByHandle(other->s_->file.get(), FileBasicInfo, &times, sizeof times);
        }
        if (auto c = other->commit(); !c) return c;
        return named();
    }
    auto undo = [&](Error e) -> Result<void> {
        if (s.temp.empty() || win::set_delete_on_close(h, true)) s.delete_on_close = true;
        return std::unexpected(std::move(e));
    };
    // Kept from now on, shown, and named: a new name never replaces anything; a taken
    // one is replaced once the data is on the disk.
    if (s.delete_on_close) {
        // Named while still marked to go, so a kill at any step leaves nothing.
        if (win::name_marked_file(h, target, FILE_ATTRIBUTE_NORMAL)) return named();
        const DWORD code = ::GetLastError();
        if (!is_exists_code(code)) return std::unexpected(win::win32_error(code));
        if (!win::set_delete_on_close(h, false)) return std::unexpected(win::last_error());
        s.delete_on_close = false;
    } else {
        // A named temporary gets its final name only once its data is on the disk.
        if (!::FlushFileBuffers(h)) return std::unexpected(win::last_error());
        if (!win::set_attributes(h, FILE_ATTRIBUTE_NORMAL)) return undo(win::last_error());
        if (win::rename_by_handle(h, target, false)) return named();
        const DWORD code = ::GetLastError();
        if (!is_exists_code(code)) return undo(win::win32_error(code));
    }
    if (!win::set_attributes(h, FILE_ATTRIBUTE_NORMAL)) return undo(win::last_error());
    if (!::FlushFileBuffers(h)) return undo(win::last_error());
    if (is_real_folder(target)) return undo(os_fail(EISDIR));
    if (!win::rename_by_handle(h, target, true)) return undo(win::last_error());
    return named();
}

// --- the tree's folders ---

bool valid_dest_name(std::string_view n) {
    return !n.empty() && n != "." && n != ".." &&
           n.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

Result<DestDirPtr> open_dest_root(const std::filesystem::path& root) {
    auto wide = win::wide_path(root);
    if (!wide) return std::unexpected(wide.error());
    return open_folder(*wide, true, nullptr);
}

Result<DestDirPtr> open_dest_child(const DestDirPtr& parent, const std::string& name, bool create) {
    const std::wstring path = child_path(*parent, name);
    if (create && !::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return std::unexpected(win::last_error());
    return open_folder(path, false, parent);
}

bool dest_child_exists(const DestDir& dir, const std::string& name) {
    if (!valid_dest_name(name)) return false;
    return ::GetFileAttributesW(child_path(dir, name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A new file in the folder under a hidden temporary name, made to go when closed and named
// `name` by a hard link at commit(), so that it never stands without that mark, whenever
// the process ends. Where the folder's file system makes no hard link, it is marked to go
// once made, the mark cleared when it is renamed (or, where the file system refuses the
// mark, it is removed by its name when dropped).
Result<PendingFile> new_pending_file(const DestDirPtr& dir, const std::string& name) {
    if (is_real_folder(child_path(*dir, name))) return std::unexpected(os_fail(EISDIR));
    auto state = std::make_unique<PendingFile::State>();
    state->dir = dir;
    state->name = win::to_wide(name);
    // Where unnamed files are turned off (tests of the other way), the file keeps its
    // temporary name until commit and is removed by it when dropped.
    const bool unnamed = unnamed_files_linkable();
    bool to_go = unnamed && !dir->no_links.load();
    for (int attempt = 0;; ++attempt) {
        std::wstring t = temp_name();
        HANDLE h = ::CreateFileW(
            (dir->path + L"\\" + t).c_str(), GENERIC_WRITE | GENERIC_READ | FILE_WRITE_ATTRIBUTES | DELETE, 0, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT | (to_go ? FILE_FLAG_DELETE_ON_CLOSE : 0),
            nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            state->file = win::Handle(h);
            state->temp = std::move(t);
            break;
        }
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_EXISTS && attempt <= 100) continue;
        if (!to_go) return std::unexpected(win::win32_error(code));
        to_go = false;  // a file system that opens no file to go when closed
    }
    if (to_go) state->delete_on_close = state->opened_to_go = true;
    else if (unnamed && win::set_delete_on_close(state->file.get(), true)) state->delete_on_close = true;
    PendingFile out;
    out.s_ = std::move(state);
    return out;
}

}  // namespace tf::platform
