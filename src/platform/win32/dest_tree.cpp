#include "platform/dest_tree.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

Error os_fail(int code) { return os_error(code); }

bool valid_name(std::string_view n) {
    return !n.empty() && n != "." && n != ".." &&
           n.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// An open folder of the tree. Every folder from the root down is held open without
// sharing the right to delete, so none of them can be renamed, removed or swapped for a
// link while the tree is written: the path kept beside the handle stays the folder's.
struct OpenFolder {
    win::Handle handle;
    std::wstring path;  // the long form
    std::shared_ptr<const OpenFolder> parent;
};
using FolderPtr = std::shared_ptr<const OpenFolder>;

std::wstring child_path(const OpenFolder& dir, const std::string& name) {
    std::wstring p = dir.path;
    if (p.back() != L'\\') p += L'\\';
    return p + win::to_wide(name);
}

// Opens the folder at `wide`; `follow` false refuses a link or anything but a folder there.
Result<FolderPtr> open_folder(const std::wstring& wide, bool follow, FolderPtr parent) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win::last_error());
    win::Handle owned(h);
    auto info = win::info_of_handle(h);
    if (!info) return std::unexpected(info.error());
    if (info->type != FileType::Directory) return std::unexpected(os_fail(ENOTDIR));
    auto f = std::make_shared<OpenFolder>();
    f->handle = std::move(owned);
    f->path = wide;
    f->parent = std::move(parent);
    return FolderPtr(std::move(f));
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
    FolderPtr dir;
    win::Handle file;
    std::wstring name;
    std::wstring temp;             // the hidden name it has until commit
    bool delete_on_close = false;  // it goes by itself when dropped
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

Result<void> PendingFile::commit() {
    State& s = *s_;
    HANDLE h = s.file.get();
    const std::wstring target = child_path(*s.dir, win::to_utf8(s.name));
    if (is_real_folder(target)) return std::unexpected(os_fail(EISDIR));
    // Kept from now on, shown, and named: a new name never replaces anything; a taken
    // one is replaced once the data is on the disk.
    if (s.delete_on_close) {
        if (!win::set_delete_on_close(h, false)) return std::unexpected(win::last_error());
        s.delete_on_close = false;
    } else if (!::FlushFileBuffers(h)) {
        // A named temporary gets its final name only once its data is on the disk.
        return std::unexpected(win::last_error());
    }
    auto undo = [&](Error e) -> Result<void> {
        if (s.temp.empty() || win::set_delete_on_close(h, true)) s.delete_on_close = true;
        return std::unexpected(std::move(e));
    };
    if (!win::set_attributes(h, FILE_ATTRIBUTE_NORMAL)) return undo(win::last_error());
    if (win::rename_by_handle(h, target, false)) {
        s.committed = true;
        s.file = win::Handle();
        return {};
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) return undo(win::win32_error(code));
    if (!::FlushFileBuffers(h)) return undo(win::last_error());
    if (is_real_folder(target)) return undo(os_fail(EISDIR));
    if (!win::rename_by_handle(h, target, true)) return undo(win::last_error());
    s.committed = true;
    s.file = win::Handle();
    return {};
}

// --- DestTree ---

struct DestFolder::State {
    FolderPtr dir;
};

struct DestTree::State {
    std::filesystem::path root;
    FolderPtr root_dir;
    // The folder opened last, by its names below the root.
    std::vector<std::string> cached_parts;
    FolderPtr cached;

    Result<FolderPtr> open_root() {
        if (root_dir) return root_dir;
        auto wide = win::wide_path(root);
        if (!wide) return std::unexpected(wide.error());
        auto r = open_folder(*wide, true, nullptr);
        if (!r) return std::unexpected(r.error());
        root_dir = *r;
        return root_dir;
    }

    // The folder at `parts`, each component opened without following links; with
    // `create`, missing ones are made. The last one stays cached.
    Result<FolderPtr> folder(std::span<const std::string> parts, bool create) {
        auto r = open_root();
        if (!r) return std::unexpected(r.error());
        if (parts.empty()) return *r;
        if (cached && cached_parts.size() == parts.size() &&
            std::equal(parts.begin(), parts.end(), cached_parts.begin()))
            return cached;
        for (const std::string& p : parts)
            if (!valid_name(p)) return std::unexpected(os_fail(EINVAL));
        FolderPtr cur = *r;
        for (const std::string& p : parts) {
            const std::wstring path = child_path(*cur, p);
            if (create && !::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                return std::unexpected(win::last_error());
            auto next = open_folder(path, false, cur);
            if (!next) return std::unexpected(next.error());
            cur = *next;
        }
        cached_parts.assign(parts.begin(), parts.end());
        cached = cur;
        return cached;
    }
};

DestTree::DestTree() = default;
DestTree::DestTree(DestTree&&) noexcept = default;
DestTree& DestTree::operator=(DestTree&&) noexcept = default;
DestTree::~DestTree() = default;

DestTree::DestTree(std::filesystem::path root) : s_(std::make_unique<State>()) { s_->root = std::move(root); }

const std::filesystem::path& DestTree::root() const { return s_->root; }

bool DestTree::root_exists() const { return lstat_info(s_->root).has_value(); }

Result<void> DestTree::make_root() {
    if (s_->root_dir) return {};
    if (!root_exists()) {
        if (auto made = platform::make_dirs(s_->root); !made && !root_exists()) return made;
    }
    auto r = s_->open_root();
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<void> DestTree::make_dirs(std::span<const std::string> parts) {
    if (auto r = make_root(); !r) return r;
    auto f = s_->folder(parts, true);
    if (!f) return std::unexpected(f.error());
    return {};
}

bool DestTree::exists(std::span<const std::string> parts) {
    if (parts.empty()) return root_exists();
    if (!root_exists()) return false;
    auto parent = s_->folder(parts.first(parts.size() - 1), false);
    if (!parent) return false;
    if (!valid_name(parts.back())) return false;
    return ::GetFileAttributesW(child_path(**parent, parts.back()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<PendingFile> DestTree::create_file(std::span<const std::string> parts) {
    if (parts.empty() || !valid_name(parts.back())) return std::unexpected(os_fail(EINVAL));
    auto parent = s_->folder(parts.first(parts.size() - 1), false);
    if (!parent) return std::unexpected(parent.error());
    DestFolder f;
    f.s_ = std::make_shared<const DestFolder::State>(DestFolder::State{*parent});
    return f.create_file(parts.back());
}

Result<DestFolder> DestTree::folder(std::span<const std::string> parts) {
    auto f = s_->folder(parts, false);
    if (!f) return std::unexpected(f.error());
    DestFolder out;
    out.s_ = std::make_shared<const DestFolder::State>(DestFolder::State{*f});
    return out;
}

DestFolder::DestFolder() = default;
DestFolder::DestFolder(const DestFolder&) = default;
DestFolder& DestFolder::operator=(const DestFolder&) = default;
DestFolder::~DestFolder() = default;

// A new file in this folder under a hidden temporary name, marked to go when closed (or,
// where the file system refuses that, removed by its name when dropped), to be named
// `name` by commit().
Result<PendingFile> DestFolder::create_file(const std::string& name) const {
    if (!s_ || !valid_name(name)) return std::unexpected(os_fail(EINVAL));
    const FolderPtr& dir = s_->dir;
    if (is_real_folder(child_path(*dir, name))) return std::unexpected(os_fail(EISDIR));
    auto state = std::make_unique<PendingFile::State>();
    state->dir = dir;
    state->name = win::to_wide(name);
    for (int attempt = 0;; ++attempt) {
        std::wstring t = temp_name();
        HANDLE h = ::CreateFileW((dir->path + L"\\" + t).c_str(),
                                 GENERIC_WRITE | GENERIC_READ | FILE_WRITE_ATTRIBUTES | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            state->file = win::Handle(h);
            state->temp = std::move(t);
            break;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS || attempt > 100) return std::unexpected(win::last_error());
    }
    // Where unnamed files are turned off (tests of the other way), the file keeps its
    // temporary name until commit and is removed by it when dropped.
    if (unnamed_files_linkable() && win::set_delete_on_close(state->file.get(), true)) state->delete_on_close = true;
    PendingFile out;
    out.s_ = std::move(state);
    return out;
}

std::optional<std::vector<std::string>> names_below(const std::filesystem::path& root,
                                                    const std::filesystem::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the root
        while (p != path.end() && p->empty()) ++p;
        if (p == path.end() || *p != *r) return std::nullopt;
    }
    std::vector<std::string> out;
    for (; p != path.end(); ++p)
        if (!p->empty()) out.push_back(win::to_utf8(p->native()));
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace tf::platform
