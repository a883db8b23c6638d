#include "platform/dir_walk_system.h"

#include <windows.h>

#include <vector>

#include "platform/win32/win_file.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

WalkKind kind_of(FileType t) {
    switch (t) {
        case FileType::Directory: return WalkKind::Folder;
        case FileType::Symlink: return WalkKind::Link;
        case FileType::Regular: return WalkKind::File;
        default: return WalkKind::Other;
    }
}

void fill_status(WalkEntry& e, const FileInfo& st) {
    e.kind = kind_of(st.type);
    e.status_known = true;
    e.size = (e.kind == WalkKind::File || e.kind == WalkKind::Other) ? st.size : 0;
    const win::SplitTime mtime = win::split_ns(st.mtime_ns);
    e.mtime_seconds = mtime.seconds;
    e.mtime_nanoseconds = mtime.nanoseconds;
    e.device = st.id.device;
    e.inode = st.id.inode;
}

// One open folder: its search, and its path's length in the wide buffer.
struct Search {
    HANDLE find = INVALID_HANDLE_VALUE;  // none for a folder without a single name
    bool pending = false;                // `data` holds a name not read yet (the search's first)
    WIN32_FIND_DATAW data{};
    std::size_t wide_len = 0;
};

}  // namespace

// Each folder is an open search; the path of the entry read last is kept in the long
// wide form the system takes, beside the walk's UTF-8 one.
struct WalkFolders::Impl {
    std::filesystem::path root;
    std::string root_text;
    std::wstring wide;
    std::string name;  // the name read last, in UTF-8
    std::vector<Search> open;
    std::uint64_t root_device = 0;
    // Identities of the entries below the root: above every file index of the root's own.
    std::uint64_t entry_number = std::uint64_t{1} << 63;
};

WalkFolders::WalkFolders(const std::filesystem::path& root) : impl_(std::make_unique<Impl>()) {
    impl_->root = root;
    std::wstring w = root.native();
    while (w.size() > 1 && (w.back() == L'\\' || w.back() == L'/') && w[w.size() - 2] != L':') w.pop_back();
    impl_->root_text = win::to_utf8(w);
}

WalkFolders::~WalkFolders() {
    for (const Search& s : impl_->open)
        if (s.find != INVALID_HANDLE_VALUE) ::FindClose(s.find);
}

const std::string& WalkFolders::root_text() const { return impl_->root_text; }

std::optional<Error> WalkFolders::root_status(WalkEntry& e) {
    auto wide = win::wide_path(impl_->root);
    if (!wide) return wide.error();
    impl_->wide = *wide;
    std::wstring& w = impl_->wide;
    while (w.size() > 1 && w.back() == L'\\' && w[w.size() - 2] != L':') w.pop_back();
    auto st = stat_info(impl_->root);
    if (!st) return st.error();
    fill_status(e, *st);
    impl_->root_device = st->id.device;
    return std::nullopt;
}

std::optional<Error> WalkFolders::open(const std::string&, std::size_t) {
    Search s;
    std::wstring pattern = impl_->wide;
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    s.find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &s.data, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (s.find == INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) return win::last_error();
    } else {
        s.pending = true;
    }
    s.wide_len = impl_->wide.size();
    impl_->open.push_back(s);
    return std::nullopt;
}

void WalkFolders::close() {
    const Search& s = impl_->open.back();
    if (s.find != INVALID_HANDLE_VALUE) ::FindClose(s.find);
    impl_->wide.resize(s.wide_len);
    impl_->open.pop_back();
    if (!impl_->open.empty()) impl_->wide.resize(impl_->open.back().wide_len);
}

WalkFolders::Next WalkFolders::read(Name& name, Error& error) {
    Search& top = impl_->open.back();
    impl_->wide.resize(top.wide_len);
    if (top.find == INVALID_HANDLE_VALUE) return Next::End;  // an empty folder
    if (!top.pending) {
        if (!::FindNextFileW(top.find, &top.data)) {
            if (::GetLastError() == ERROR_NO_MORE_FILES) return Next::End;
            error = win::last_error();
            return Next::Failed;
        }
    }
    top.pending = false;
    const WIN32_FIND_DATAW& d = top.data;
    const std::wstring_view n = d.cFileName;
    impl_->name = win::to_utf8(n);
    if (impl_->wide.back() != L'\\') impl_->wide += L'\\';
    impl_->wide += n;
    const bool dir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && win::is_link_tag(d.dwReserved0);
    name.name = impl_->name;
    name.kind_known = true;
    name.kind = link ? WalkKind::Link : dir ? WalkKind::Folder : WalkKind::File;
    return Next::Name;
}

std::optional<Error> WalkFolders::status(const std::string&, std::size_t, WalkEntry& e) {
    // The folder's record holds the status (attributes, reparse tag, size, last-write
    // time): the item itself is never opened, which on a share would cost round trips per
    // entry and would leave out an item that is open elsewhere without sharing (a system
    // file in use). A folder is reached only through the tree itself, since a reparse
    // point is a link the walk never enters, so it lies on the root's volume and cannot be
    // on its own path: each file gets a number of its own as its identity. A folder's
    // identity is its own file id: jobs that go down the walked tree check by it that each
    // folder they open is still the one walked.
    const WIN32_FIND_DATAW& d = impl_->open.back().data;
    const bool dir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && win::is_link_tag(d.dwReserved0);
    e.kind = link ? WalkKind::Link : dir ? WalkKind::Folder : WalkKind::File;
    e.status_known = true;
    e.size = e.kind == WalkKind::File ? (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow : 0;
    const win::SplitTime mtime = win::split_filetime(d.ftLastWriteTime);
    e.mtime_seconds = mtime.seconds;
    e.mtime_nanoseconds = mtime.nanoseconds;
    if (e.kind == WalkKind::Folder) {
        auto got = win::open_item_w(impl_->wide, FILE_READ_ATTRIBUTES, false);
        if (!got) return got.error();
        auto info = win::info_of_handle(got->get());
        if (!info) return info.error();
        e.device = info->id.device;
        e.inode = info->id.inode;
        return std::nullopt;
    }
    e.device = impl_->root_device;
    e.inode = ++impl_->entry_number;
    return std::nullopt;
}

Result<ListedFile> WalkFolders::open_file(std::string_view path, std::string_view) {
    return open_listed_regular_file(path_from_utf8(path));
}

}  // namespace tf::platform
