/*
 * Carries out the program's file and folder operations through the Win32 calls, with failures
 * given back as Error values instead of exceptions. A path is first turned into its wide form, and
 * helpers ending in _w then do the work for both the free functions and the DirHandle methods.
 * DirHandle holds a descriptor of an open folder and builds the path of an item from the folder's
 * present path and one checked name. Opened files become descriptors, and the handle is fetched
 * back from the descriptor for each system call. A file without a name of its own goes through
 * create_unnamed, the writes and link_unnamed in that order, and closing it before the last step
 * removes it.
 */
#include "platform/file_ops.h"

#include <windows.h>
#include <winioctl.h>

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_steps.h"
#include "platform/win32/win_file.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

using win::Handle;

// T appears in the return type alone, so it cannot be deduced: a caller with a value type has to
// name it, as in fail<FileInfo>(h.error()), and a Result<void> needs nothing. This is also how an
// error passes from a Result of one type to a Result of another.
template <class T = void>
Result<T> fail(Error e) {
    return std::unexpected(std::move(e));
}
template <class T = void>
Result<T> fail_code(int code) {
    return std::unexpected(win::errno_error(code));
}
// The error is the one the system keeps for the calling thread, so this must come straight after
// the failed call. Another system call in between may replace it.
template <class T = void>
Result<T> fail_last() {
    return std::unexpected(win::last_error());
}

// The wide form of a name inside a folder: one component only.
Result<std::wstring> component(const std::string& name) {
    // The system's calls read a name up to its first NUL, so "a" NUL "b" would act on "a"; it is
    // refused before the conversion. The component check matters because path_in and link_unnamed
    // append the result to a folder path as it stands.
    if (win::holds_nul(std::string_view(name))) return fail_code<std::wstring>(EINVAL);
    std::wstring w = win::to_wide(name);
    if (!win::is_single_component(w)) return fail_code<std::wstring>(EINVAL);
    return w;
}

Result<DWORD> attributes_of(const std::wstring& wide) {
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return fail_last<DWORD>();
    return a;
}

// Asking for the attributes alone does not clash with the sharing mode of other handles, so a file
// that another program holds open exclusively can still be described. With `follow` false the
// answer is about the link itself.
Result<FileInfo> info_at(const std::wstring& wide, bool follow) {
    auto h = win::open_item_w(wide, FILE_READ_ATTRIBUTES, follow);
    if (!h) return fail<FileInfo>(h.error());
    return win::info_of_handle(h->get());
}

// The file's write protection off, for a removal or replacement the read-only attribute
// alone refuses (as on the systems where only the folder's rights decide).
bool clear_read_only(const std::wstring& wide) {
    // True means that the attribute was there and is now off, which tells the caller that a second
    // try makes sense. The caller keeps the earlier attributes in order to put them back.
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_READONLY) == 0) return false;
    return ::SetFileAttributesW(wide.c_str(), a & ~FILE_ATTRIBUTE_READONLY) != 0;
}

Result<void> remove_file_w(const std::wstring& wide) {
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return fail_last();
    // A link to a folder is a folder entry of its own: it goes with RemoveDirectoryW.
    const bool dir_link = (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT);
    // A plain folder (0x10) stops here with EISDIR, while a junction (0x10 with the reparse bit
    // 0x400, so 0x410) goes on and is removed as a link, its target untouched.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !dir_link) return fail_code(EISDIR);
    auto remove = [&] { return dir_link ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str()); };
    if (remove()) return {};
    // The code is saved before clear_read_only makes calls that may replace it. A file with
    // attributes 0x21 (archive, read-only) that is refused becomes 0x20 and is tried once more; if
    // that fails too, it gets 0x21 back and the second error is the one reported.
    DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && (a & FILE_ATTRIBUTE_READONLY) && clear_read_only(wide)) {
        if (remove()) return {};
        code = ::GetLastError();
        ::SetFileAttributesW(wide.c_str(), a);  // as it was
    }
    return fail(win::win32_error(code));
}

Result<void> rename_noreplace_w(const std::wstring& from, const std::wstring& to) {
    // Without MOVEFILE_COPY_ALLOWED: another volume is an error (EXDEV), never a copy.
    if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
    return fail_last();
}

Result<void> rename_replace_w(const std::wstring& from, const std::wstring& to) {
    const DWORD a = ::GetFileAttributesW(to.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so a missing target would pass for a folder
    // unless it is compared first. A missing target is no error: the move is then a plain rename.
    // A link to a folder is not refused here.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return fail_code(EISDIR);
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    // Only the target's write protection is lifted, and only for an access error on a target that
    // was read-only. When the second move fails as well, the old target is still there and gets
    // its attributes back.
    DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
        clear_read_only(to)) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
        code = ::GetLastError();
        ::SetFileAttributesW(to.c_str(), a);
    }
    return fail(win::win32_error(code));
}

// The comparison is of text, without asking the disk: "d/./a" equals "d/a", but "a.txt" and
// "A.txt" differ, so a rename that changes only the case of letters still reaches the system.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.lexically_normal() == b.lexically_normal();
}

// The data of a reparse point, as the system lays it out.
struct ReparseData {
    // read_link_w copies the start of the system's buffer over this struct, so the order and
    // widths of the fields must stay: 4 bytes and six times 2, 16 in all, with no padding between
    // them.
    DWORD tag;
    WORD data_length;
    WORD reserved;
    // Offsets and lengths count bytes, not characters, and the offsets start at the area of the
    // names, not at the start of the buffer. A name of 6 characters thus has a length of 12.
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
};

}  // namespace

Result<FileInfo> lstat_info(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail<FileInfo>(w.error());
    return info_at(*w, false);
}

Result<FileInfo> stat_info(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail<FileInfo>(w.error());
    return info_at(*w, true);
}

namespace {

// The entries of the folder at `w` (the long form), as list_dir gives them.
Result<std::vector<DirEntry>> list_dir_w(const std::wstring& wide, bool follow_link, bool with_info) {
    {
        // The kind is checked first because a search for "link\*" goes through the link by itself:
        // without this test a link would be listed even when `follow_link` is false. The block
        // closes the handle before the search starts.
        auto h = win::open_item_w(wide, FILE_READ_ATTRIBUTES, follow_link);
        if (!h) return fail<std::vector<DirEntry>>(h.error());
        auto info = win::info_of_handle(h->get());
        if (!info) return fail<std::vector<DirEntry>>(info.error());
        if (info->type == FileType::Symlink) return fail_code<std::vector<DirEntry>>(ELOOP);
        if (info->type != FileType::Directory) return fail_code<std::vector<DirEntry>>(ENOTDIR);
    }
    // The root of a drive already ends in a backslash, so "C:\" gives "C:\*" and "C:\data" gives
    // "C:\data\*". The form without the star is kept to build the full path of an entry when its
    // information is wanted.
    std::wstring pattern = wide;
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    const std::wstring folder = pattern;
    pattern += L'*';
    WIN32_FIND_DATAW fd{};
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    std::vector<DirEntry> out;
    // An ordinary folder yields at least "." and "..", but the root of a drive has neither. An
    // empty root therefore fails the search itself, and that one error becomes an empty list.
    if (find == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return out;  // no entry at all
        return fail_last<std::vector<DirEntry>>();
    }
    do {
        const std::wstring_view name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        DirEntry e;
        e.name = win::to_utf8(name);
        // dwReserved0 holds the reparse tag only when the reparse attribute is set, hence the
        // order of the two tests. A reparse point whose tag is not a link's is listed as the
        // folder or file its attributes show.
        const bool link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && win::is_link_tag(fd.dwReserved0);
        if (link) e.type = FileType::Symlink;
        else e.type = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileType::Directory : FileType::Regular;
        if (with_info) {
            auto info = info_at(folder + std::wstring(name), false);
            // An entry that vanished or cannot be opened since the search saw it is left out
            // rather than failing the whole list, so a list with information can be shorter than
            // one without. `continue` still runs the loop's condition, which fetches the next
            // entry.
            if (!info) continue;
            e.info = *info;
            e.type = info->type;
        }
        out.push_back(std::move(e));
    } while (::FindNextFileW(find, &fd));
    // Read before FindClose, which may replace it. The loop ends on any failure of FindNextFileW,
    // and only ERROR_NO_MORE_FILES means that the folder was read to its end; otherwise the
    // partial list is dropped and the error returned.
    const DWORD code = ::GetLastError();
    ::FindClose(find);
    if (code != ERROR_NO_MORE_FILES) return fail<std::vector<DirEntry>>(win::win32_error(code));
    return out;
}

}  // namespace

Result<std::vector<DirEntry>> list_dir(const std::filesystem::path& path, bool follow_link, bool with_info) {
    auto w = win::wide_path(path);
    if (!w) return fail<std::vector<DirEntry>>(w.error());
    return list_dir_w(*w, follow_link, with_info);
}

Result<void> make_dir(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail(w.error());
    if (!::CreateDirectoryW(w->c_str(), nullptr)) return fail_last();
    return {};
}

Result<void> make_dirs(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail(w.error());
    const DWORD a = ::GetFileAttributesW(w->c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & FILE_ATTRIBUTE_DIRECTORY) return {};
        return fail_code(EEXIST);
    }
    const std::filesystem::path abs(win::strip_long_prefix(*w));
    const auto parent = abs.parent_path();
    // The parents are made first, by recursion. With only C:\a present, a call for C:\a\b\c calls
    // itself for C:\a\b, which finds C:\a and makes b, and then c is made here. The root of a
    // drive is its own parent, so the second test ends the recursion where the drive is missing.
    if (!parent.empty() && parent != abs) {
        if (auto up = make_dirs(parent); !up) return up;
    }
    if (::CreateDirectoryW(w->c_str(), nullptr)) return {};
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
        const DWORD b = ::GetFileAttributesW(w->c_str());
        if (b != INVALID_FILE_ATTRIBUTES && (b & FILE_ATTRIBUTE_DIRECTORY)) return {};  // made meanwhile
    }
    return fail(win::win32_error(code));
}

Result<void> remove_dir(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail(w.error());
    return win::remove_folder_w(*w);
}

Result<void> remove_file(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail(w.error());
    return remove_file_w(*w);
}

namespace {

Result<std::string> read_link_w(const std::wstring& wide) {
    auto h = win::open_item_w(wide, FILE_READ_ATTRIBUTES, false);
    if (!h) return fail<std::string>(h.error());
    // No reparse point can hold more than this size, so one call is enough and there is no loop
    // with a growing buffer.
    std::vector<char> buf(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(h->get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buf.data(), static_cast<DWORD>(buf.size()),
                           &got, nullptr)) {
        if (::GetLastError() == ERROR_NOT_A_REPARSE_POINT) return fail_code<std::string>(EINVAL);
        return fail_last<std::string>();
    }
    if (got < sizeof(ReparseData)) return fail_code<std::string>(EINVAL);
    ReparseData rd;
    std::memcpy(&rd, buf.data(), sizeof rd);
    // A symbolic link has a flags word before its names; a junction does not.
    std::size_t names;
    // The names therefore start at byte 20 in a symbolic link (16 + 4) and at byte 16 in a
    // junction. Other reparse points name no target and give EINVAL, as an ordinary file does
    // above.
    if (rd.tag == IO_REPARSE_TAG_SYMLINK) names = sizeof(ReparseData) + sizeof(ULONG);
    else if (rd.tag == IO_REPARSE_TAG_MOUNT_POINT) names = sizeof(ReparseData);
    else return fail_code<std::string>(EINVAL);
    auto name_at = [&](WORD offset, WORD length) -> std::wstring {
        if (names + offset + length > got) return {};
        std::wstring s(length / sizeof(wchar_t), L'\0');
        std::memcpy(s.data(), buf.data() + names + offset, length);
        return s;
    };
    // The print name is the form meant for people and is preferred. It may be empty, and only then
    // is the substitute name, which the system itself follows, used in its place.
    std::wstring target = name_at(rd.print_offset, rd.print_length);
    if (target.empty()) {
        target = name_at(rd.substitute_offset, rd.substitute_length);
        if (target.starts_with(L"\\??\\")) target = win::strip_long_prefix(L"\\\\?\\" + target.substr(4));
    }
    if (target.empty()) return fail_code<std::string>(EINVAL);
    return win::to_utf8(target);
}

}  // namespace

Result<std::string> read_link(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail<std::string>(w.error());
    return read_link_w(*w);
}

Result<std::filesystem::path> real_path(const std::filesystem::path& path) {
    // The open follows links, so the path asked of the handle is that of the item at their end.
    // The item must therefore exist: a dangling link is an error here.
    auto h = win::open_item(path, FILE_READ_ATTRIBUTES, true);
    if (!h) return fail<std::filesystem::path>(h.error());
    auto p = win::final_path(h->get());
    if (!p) return fail<std::filesystem::path>(p.error());
    return std::filesystem::path(win::strip_long_prefix(*p));
}

Result<void> make_symlink(const std::string& target, const std::filesystem::path& path) {
    if (win::holds_nul(std::string_view(target))) return fail_code(EINVAL);
    auto w = win::wide_path(path);
    if (!w) return fail(w.error());
    std::wstring t = win::to_wide(target);
    // The system stores the target's text in the link as it is given, so the separators have to be
    // its own before the link is made.
    std::replace(t.begin(), t.end(), L'/', L'\\');
    // A link to a folder is made as a folder link; the target is read from the link's folder.
    std::filesystem::path resolved(t);
    // For a link C:\a\l with the target "..\b" this gives C:\a\..\b, used only to find out whether
    // the target is a folder. The link itself receives `t`, so a relative target stays relative.
    if (resolved.is_relative()) resolved = std::filesystem::path(win::strip_long_prefix(*w)).parent_path() / resolved;
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (auto rw = win::long_path(resolved)) {
        // A target that does not exist, or whose attributes cannot be read, counts as a file, and
        // the link is made as a file link.
        const DWORD a = ::GetFileAttributesW(rw->c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    }
    // A link is made only when it is there after the call: a system may answer success
    // without making one.
    auto made = [&] { return ::GetFileAttributesW(w->c_str()) != INVALID_FILE_ATTRIBUTES; };
    const Error not_made{std::string(tr("le systeme n'a pas cree le lien", "the system did not make the link")),
                         EOPNOTSUPP};
    if (::CreateSymbolicLinkW(w->c_str(), t.c_str(), flags)) {
        if (made()) return {};
        return fail(not_made);
    }
    DWORD code = ::GetLastError();
    if (code == ERROR_INVALID_PARAMETER) {  // a system that does not know the unprivileged flag
        if (::CreateSymbolicLinkW(w->c_str(), t.c_str(), flags & ~SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
            if (made()) return {};
            return fail(not_made);
        }
        code = ::GetLastError();
    }
    return fail(win::win32_error(code));
}

Result<void> rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto f = win::wide_path(from);
    if (!f) return fail(f.error());
    auto t = win::wide_path(to);
    if (!t) return fail(t.error());
    // A rename onto itself is a success without a move. The test comes after both conversions, so
    // a path that cannot be converted is still reported.
    if (same_path(from, to)) return {};
    return rename_noreplace_w(*f, *t);
}

Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto f = win::wide_path(from);
    if (!f) return fail(f.error());
    auto t = win::wide_path(to);
    if (!t) return fail(t.error());
    if (same_path(from, to)) return {};
    return rename_replace_w(*f, *t);
}

Result<void> sync_file_data(const std::filesystem::path& path) {
    // Nothing is written through this handle, but the system flushes a file only through one
    // opened for writing. A file that cannot be opened for writing therefore gives an error here.
    auto h = win::open_item(path, GENERIC_WRITE, false);
    if (!h) return fail(h.error());
    if (!::FlushFileBuffers(h->get())) return fail_last();
    return {};
}

void close_descriptor(int fd) {
    // The entry must go before the close, while the descriptor still leads to its handle. The
    // system gives handle values out again, so an entry left behind could lend its attributes to a
    // later file in link_unnamed.
    win::forget_named_attributes(win::handle_of(fd));
    ::_close(fd);
}

// --- ReadFile ---

Result<FileInfo> ReadFile::info() const { return win::info_of_handle(win::handle_of(fd_)); }

// Reads ahead are the system's own choice here: nothing to tell it once the file is open.
void ReadFile::advise_sequential() {}

Result<std::size_t> ReadFile::read(void* buf, std::size_t n) {
    // The system takes a 32-bit count. Without the limit, a request of exactly 4 GiB would be cut
    // to 0 and look like the end of the file. A request above 1 GiB thus returns fewer bytes than
    // asked, and the caller reads on until it gets 0.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    DWORD got = 0;
    if (::ReadFile(win::handle_of(fd_), buf, want, &got, nullptr)) return static_cast<std::size_t>(got);
    const DWORD code = ::GetLastError();
    // A pipe whose writing end was closed reports an error where a file would give 0 bytes. Both
    // mean that no more data comes, so both become 0.
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return std::size_t{0};
    return fail<std::size_t>(win::win32_error(code));
}

Result<void> ReadFile::rewind() {
    if (!::SetFilePointerEx(win::handle_of(fd_), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        return fail(win::win32_error(::GetLastError()));
    return {};
}

namespace {

Result<ReadFile> open_read_w(const std::wstring& wide, bool follow_link) {
    auto h = win::open_item_w(wide, GENERIC_READ, follow_link);
    if (!h) return fail<ReadFile>(h.error());
    if (!follow_link) {
        // A link itself opened for reading: refused, as a no-follow open is elsewhere.
        FILE_ATTRIBUTE_TAG_INFO ti{};
        if (::GetFileInformationByHandleEx(h->get(), FileAttributeTagInfo, &ti, sizeof ti) &&
            (ti.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && win::is_link_tag(ti.ReparseTag))
            return fail_code<ReadFile>(ELOOP);
    }
    // The link test is done on the open handle, before it is given up for a descriptor, so the
    // item tested is the one that will be read.
    auto fd = win::descriptor_of(std::move(*h));
    if (!fd) return fail<ReadFile>(fd.error());
    return ReadFile::adopt(*fd);
}

// Creates a new file (never an existing item, never through a link) open for writing.
Result<WriteFile> create_w(const std::wstring& wide, std::uint32_t mode, DWORD extra_access = 0, DWORD attributes = 0) {
    // Only the write bits of the mode count: 0600 & 0222 is 0200 and gives a writable file, 0444 &
    // 0222 is 0 and gives a read-only one. The attribute binds later opens; the handle made here
    // can still write the contents.
    if ((mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is used just when no other attribute
    // was chosen.
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    // While the file is open, others may read, rename or delete it but not open it for writing.
    // CREATE_NEW makes the check for an existing item and the creation a single step.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE | GENERIC_READ | FILE_WRITE_ATTRIBUTES | extra_access,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_last<WriteFile>();
    auto fd = win::descriptor_of(Handle(h));
    if (!fd) return fail<WriteFile>(fd.error());
    return WriteFile::adopt(*fd);
}

}  // namespace

Result<ReadFile> ReadFile::open(const std::filesystem::path& path, bool follow_link, bool blocking_reads) {
    (void)blocking_reads;  // reads of a pipe or a device opened here wait as the system makes them
    auto w = win::wide_path(path);
    if (!w) return fail<ReadFile>(w.error());
    return open_read_w(*w, follow_link);
}

// --- WriteFile ---

Result<WriteFile> WriteFile::create_new(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail<WriteFile>(w.error());
    return create_w(*w, 0600);
}

Result<WriteFile> WriteFile::create_new(const std::filesystem::path& path, std::uint32_t mode) {
    auto w = win::wide_path(path);
    if (!w) return fail<WriteFile>(w.error());
    return create_w(*w, mode);
}

Result<WriteFile> WriteFile::create_new_user_file(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail<WriteFile>(w.error());
    // 0666 has write bits, so the file is made without the read-only attribute, as with the 0600
    // of create_new.
    return create_w(*w, 0666);
}

Result<WriteFile> WriteFile::create_or_truncate(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail<WriteFile>(w.error());
    const DWORD a = ::GetFileAttributesW(w->c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        // These early tests give the exact error for an item already there. They do not decide
        // alone: the path may change before the open, so the kind is asked again of the handle.
        if (a & FILE_ATTRIBUTE_REPARSE_POINT) return fail_code<WriteFile>(ELOOP);
        if (a & FILE_ATTRIBUTE_DIRECTORY) return fail_code<WriteFile>(EISDIR);
    }
    // OPEN_ALWAYS opens an existing file with its contents intact, where CREATE_ALWAYS would empty
    // it before its kind was known. The reparse flag opens a link itself, so its target is not
    // emptied. FILE_ATTRIBUTE_NORMAL matters only when the file is made.
    HANDLE h = ::CreateFileW(w->c_str(), GENERIC_WRITE | GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_last<WriteFile>();
    Handle owned(h);
    // Only a regular file, as the open found it, is emptied.
    auto info = win::info_of_handle(h);
    if (!info) return fail<WriteFile>(info.error());
    if (info->type == FileType::Directory) return fail_code<WriteFile>(EISDIR);
    if (info->type != FileType::Regular) return fail_code<WriteFile>(EINVAL);
    // The zeroed structure sets the end of the file at 0. Nothing was read or written yet, so the
    // file pointer is at 0 as well.
    FILE_END_OF_FILE_INFO eof{};
    if (!::SetFileInformationByHandle(h, FileEndOfFileInfo, &eof, sizeof eof)) return fail_last<WriteFile>();
    auto fd = win::descriptor_of(std::move(owned));
    if (!fd) return fail<WriteFile>(fd.error());
    return adopt(*fd);
}

Result<void> WriteFile::write_all(const void* buf, std::size_t n) {
    const char* p = static_cast<const char*>(buf);
    HANDLE h = win::handle_of(fd_);
    while (n > 0) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(h, p, want, &put, nullptr)) return fail_last();
        // A write that succeeds without taking a byte would repeat for ever, so it becomes EIO. A
        // short write is no error: the loop goes on behind the bytes taken. 2.5 GiB go in pieces
        // of 1, 1 and 0.5 GiB, and an empty buffer succeeds without a call.
        if (put == 0) return fail_code(EIO);
        p += put;
        n -= put;
    }
    return {};
}

Result<void> WriteFile::set_mode(std::uint32_t mode) {
    HANDLE h = win::handle_of(fd_);
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return fail_last();
    DWORD a = basic.FileAttributes;
    // The other attributes are kept, since the work starts from those the file has: a hidden
    // read-only file (0x3) given the mode 0644 becomes 0x2. The mode's read and execute bits
    // change nothing.
    if ((mode & 0222) == 0) a |= FILE_ATTRIBUTE_READONLY;
    else a &= ~FILE_ATTRIBUTE_READONLY;
    // Zero attributes would mean "no change" and leave a file with the sole attribute 0x1
    // read-only, so 0 is written as FILE_ATTRIBUTE_NORMAL.
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO set{};
    set.FileAttributes = a;  // the zero times stay as they are
    if (!::SetFileInformationByHandle(h, FileBasicInfo, &set, sizeof set)) return fail_last();
    return {};
}

Result<void> WriteFile::set_owner(std::uint32_t, std::uint32_t) {
    // Files here belong to security identifiers, not to numbered users and groups.
    return fail(Error{std::string(tr("proprietaire numerique non disponible sur ce systeme",
                                     "numeric owners are not available on this system")),
                      EOPNOTSUPP});
}

Result<void> WriteFile::set_times(std::int64_t atime_ns, std::int64_t mtime_ns) {
    // Fields left at zero are not changed, so the creation time and the attributes stay while the
    // two times given are set.
    FILE_BASIC_INFO set{};
    set.LastAccessTime = win::large_of(win::filetime_of_ns(atime_ns));
    set.LastWriteTime = win::large_of(win::filetime_of_ns(mtime_ns));
    if (!::SetFileInformationByHandle(win::handle_of(fd_), FileBasicInfo, &set, sizeof set)) return fail_last();
    return {};
}

Result<void> WriteFile::datasync() {
    if (!::FlushFileBuffers(win::handle_of(fd_))) return fail_last();
    return {};
}

// FlushFileBuffers writes out the file's metadata along with its data, so there is nothing left to
// add to datasync.
Result<void> WriteFile::sync() { return datasync(); }

Result<void> sync_folder(const std::filesystem::path& folder) {
    // The parent of a bare name such as "a.txt" is an empty path, which stands for the current
    // folder.
    auto h = win::open_item(folder.empty() ? std::filesystem::path(L".") : folder, GENERIC_READ, true);
    if (!h) return fail(h.error());
    // Folder entries are journaled by the file system; most refuse a flush of a folder.
    if (!::FlushFileBuffers(h->get())) {
        // These four answers mean that a folder, or this handle to it, takes no flush, and count
        // as success. Any other error is passed on, and so is a folder that could not be opened at
        // all.
        const DWORD code = ::GetLastError();
        if (code != ERROR_ACCESS_DENIED && code != ERROR_INVALID_FUNCTION && code != ERROR_INVALID_HANDLE &&
            code != ERROR_NOT_SUPPORTED)
            return fail(win::win32_error(code));
    }
    return {};
}

// A whole volume is flushed only through a handle to the volume itself, which takes an
// administrator's rights: each file is flushed on its own instead.
bool file_system_sync_available() { return false; }

Result<void> sync_file_system(const std::filesystem::path&) { return fail_code(ENOSYS); }

Result<void> WriteFile::close() {
    // The member is cleared before the close, so a second call does nothing and succeeds, and a
    // failed close is not tried again on a number that may by then belong to another file.
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0) win::forget_named_attributes(win::handle_of(fd));
    if (fd >= 0 && ::_close(fd) != 0) return fail_code(EIO);
    return {};
}

// --- DirHandle ---

namespace {

// The path of `name` inside the open folder `fd`.
Result<std::wstring> path_in(int fd, const std::string& name) {
    auto n = component(name);
    if (!n) return fail<std::wstring>(n.error());
    // The path is asked of the open handle at every call, so a folder renamed since it was opened
    // is still found, under its new name.
    auto dir = win::final_path(win::handle_of(fd));
    if (!dir) return fail<std::wstring>(dir.error());
    // The root of a volume comes with its backslash and other folders without, so one is added
    // only where it is lacking.
    if (dir->empty() || dir->back() != L'\\') *dir += L'\\';
    return *dir + *n;
}

}  // namespace

Result<DirHandle> DirHandle::open(const std::filesystem::path& path) {
    auto h = win::open_item(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, true);
    if (!h) return fail<DirHandle>(h.error());
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!::GetFileInformationByHandle(h->get(), &bh)) return fail_last<DirHandle>();
    // The right to list a folder has the same value as the right to read a file's data, so the
    // open above succeeds on a file too. This test is what refuses it.
    if (!(bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return fail_code<DirHandle>(ENOTDIR);
    auto fd = win::descriptor_of(std::move(*h));
    if (!fd) return fail<DirHandle>(fd.error());
    DirHandle d;
    d.fd_ = *fd;
    return d;
}

Result<FileInfo> DirHandle::lstat(const std::string& name) const {
    auto p = path_in(fd_, name);
    if (!p) return fail<FileInfo>(p.error());
    return info_at(*p, false);
}

Result<ReadFile> DirHandle::open_read(const std::string& name, bool follow_link) const {
    auto p = path_in(fd_, name);
    if (!p) return fail<ReadFile>(p.error());
    return open_read_w(*p, follow_link);
}

Result<WriteFile> DirHandle::create_new(const std::string& name, std::uint32_t mode) const {
    auto p = path_in(fd_, name);
    if (!p) return fail<WriteFile>(p.error());
    return create_w(*p, mode);
}

Result<void> DirHandle::rename_noreplace(const std::string& from, const std::string& to) const {
    auto f = path_in(fd_, from);
    if (!f) return fail(f.error());
    auto t = path_in(fd_, to);
    if (!t) return fail(t.error());
    // Both names have been checked by now, so a name that is no single component is an error even
    // when the two are equal. Names that differ only in case go on to the system.
    if (from == to) return {};
    return rename_noreplace_w(*f, *t);
}

Result<void> DirHandle::rename_replace(const std::string& from, const std::string& to) const {
    auto f = path_in(fd_, from);
    if (!f) return fail(f.error());
    auto t = path_in(fd_, to);
    if (!t) return fail(t.error());
    if (from == to) return {};
    return rename_replace_w(*f, *t);
}

Result<void> DirHandle::remove_file(const std::string& name) const {
    auto p = path_in(fd_, name);
    if (!p) return fail(p.error());
    return remove_file_w(*p);
}

Result<void> DirHandle::remove_dir(const std::string& name) const {
    auto p = path_in(fd_, name);
    if (!p) return fail(p.error());
    if (!::RemoveDirectoryW(p->c_str())) return fail_last();
    return {};
}

Result<void> DirHandle::make_dir(const std::string& name) const {
    auto p = path_in(fd_, name);
    if (!p) return fail(p.error());
    if (!::CreateDirectoryW(p->c_str(), nullptr)) return fail_last();
    return {};
}

Result<void> DirHandle::make_symlink(const std::string& target, const std::string& name) const {
    auto p = path_in(fd_, name);
    if (!p) return fail(p.error());
    // The free function is named in full because this member hides it. It receives the link's
    // whole path, so a relative target is looked up from this folder and not from the process's
    // current one.
    return platform::make_symlink(target, std::filesystem::path(win::strip_long_prefix(*p)));
}

Result<void> DirHandle::sync() const {
    auto dir = win::final_path(win::handle_of(fd_));
    if (!dir) return fail(dir.error());
    return sync_folder(std::filesystem::path(win::strip_long_prefix(*dir)));
}

Result<void> DirHandle::sync_file_system() const { return fail_code(ENOSYS); }

Result<DirHandle> DirHandle::open_folder(const std::string& name, const std::optional<FileId>& expected) const {
    auto p = path_in(fd_, name);
    if (!p) return fail<DirHandle>(p.error());
    // The reparse point itself is opened (a link or junction is not followed), and without
    // sharing the right to delete: while the handle is held the folder cannot be renamed,
    // removed or swapped for a link, so the names below it stay its own.
    HANDLE h = ::CreateFileW(p->c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_last<DirHandle>();
    Handle owned(h);
    auto info = win::info_of_handle(h);
    if (!info) return fail<DirHandle>(info.error());
    // Both tests ask the handle already held, so the folder cannot be exchanged between the test
    // and its use. Without an expected identity a link or a file is still refused. An item that is
    // missing gives the system's own error above instead.
    if (info->type != FileType::Directory || (expected && !(info->id == *expected)))
        return fail<DirHandle>(folder_changed_error());
    auto fd = win::descriptor_of(std::move(owned));
    if (!fd) return fail<DirHandle>(fd.error());
    DirHandle d;
    d.fd_ = *fd;
    return d;
}

Result<FileInfo> DirHandle::info() const { return win::info_of_handle(win::handle_of(fd_)); }

Result<std::vector<DirEntry>> DirHandle::list(bool with_info) const {
    auto dir = win::final_path(win::handle_of(fd_));
    if (!dir) return fail<std::vector<DirEntry>>(dir.error());
    // The handle's path has its links already resolved, so none needs following. If a link has
    // taken the folder's place meanwhile, the list is refused with ELOOP.
    return list_dir_w(*dir, false, with_info);
}

Result<std::string> DirHandle::read_link(const std::string& name) const {
    auto p = path_in(fd_, name);
    if (!p) return fail<std::string>(p.error());
    return read_link_w(*p);
}

Result<void> rename_between(const DirHandle& from_dir, const std::string& from, const DirHandle& to_dir,
                            const std::string& to, bool replace) {
    auto f = path_in(from_dir.fd_, from);
    if (!f) return fail(f.error());
    auto t = path_in(to_dir.fd_, to);
    if (!t) return fail(t.error());
    // Whole paths are compared, not names: "a" in two different folders is a real move, while two
    // handles to the same folder give equal paths and nothing to do.
    if (*f == *t) return {};
    return replace ? rename_replace_w(*f, *t) : rename_noreplace_w(*f, *t);
}

Result<WriteFile> DirHandle::create_unnamed(std::uint32_t mode) const {
    // This code is the one is_unnamed_unsupported looks for, so a caller can tell "use a named
    // temporary" from a real failure.
    if (unnamed_files_forced_off()) return fail_code<WriteFile>(EOPNOTSUPP);
    auto dir = win::final_path(win::handle_of(fd_));
    if (!dir) return fail<WriteFile>(dir.error());
    if (dir->empty() || dir->back() != L'\\') *dir += L'\\';
    // A hidden file of a fresh name, opened with the right to delete and rename it, and
    // marked for deletion at once: until link_unnamed names it, closing the handle (or
    // the end of the process, however it ends) removes it.
    for (int attempt = 0;; ++attempt) {
        // Only the last part of the temporary path is used; the folder is the one this handle
        // holds.
        const std::wstring name = temp_path_beside(L"x").filename().native();
        const std::wstring path = *dir + name;
        // With no sharing at all, nobody else can open the file by its temporary name while it is
        // being filled. The DELETE right is needed for the mark below and for the later renaming.
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ | FILE_WRITE_ATTRIBUTES | DELETE, 0,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Only a name already in use leads to another try, with a fresh name, for attempts 0
            // to 99; the 101st collision is returned as an error. Other errors end the loop at
            // once.
            if (::GetLastError() == ERROR_FILE_EXISTS && attempt < 100) continue;
            return fail_last<WriteFile>();
        }
        Handle owned(h);
        if (!win::set_delete_on_close(h, true)) {
            // The file system cannot do it: the file goes by its name, and the caller takes
            // the way of a named temporary.
            const Error e = win::last_error();
            // The handle shares nothing, so it has to be closed before the file can be deleted by
            // name. The error was saved above because these calls may replace it.
            owned = Handle();
            ::DeleteFileW(path.c_str());
            // The text stays the system's, while the code is replaced so that
            // is_unnamed_unsupported recognizes it.
            return fail<WriteFile>(Error{e.text, EOPNOTSUPP});
        }
        // This comes after the mark because a read-only file does not take the mark for deletion.
        // The mode 0444 gives hidden and read-only, 0x3; a mode with a write bit leaves the file
        // hidden only.
        if ((mode & 0222) == 0) win::set_attributes(h, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
        auto fd = win::descriptor_of(std::move(owned));
        if (!fd) return fail<WriteFile>(fd.error());
        return WriteFile::adopt(*fd);
    }
}

Result<void> DirHandle::link_unnamed(const WriteFile& file, const std::string& name) const {
    auto n = component(name);
    if (!n) return fail(n.error());
    auto dir = win::final_path(win::handle_of(fd_));
    if (!dir) return fail(dir.error());
    if (dir->empty() || dir->back() != L'\\') *dir += L'\\';
    HANDLE h = win::handle_of(file.fd());
    // These attributes count only when copy_file_extras kept none for the handle. A file shown as
    // 0x22 (hidden, archive) then gets 0x20 with its name.
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return fail_last();
    // The attributes a copy chose for it, else its own without the hiding of the unnamed.
    const DWORD shown =
        win::named_attributes(h).value_or(basic.FileAttributes & ~(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY));
    // Named while still marked to go, so a kill at any step leaves nothing. Not named (an
    // existing item, a dangling link included, is never replaced): the file goes when it
    // is closed.
    if (win::name_marked_file(h, *dir + *n, shown)) return {};
    return fail_last();
}

bool is_unnamed_unsupported(const Error& e) { return e.os_code == EOPNOTSUPP; }

std::optional<std::filesystem::path> path_of_open_file(const ReadFile& file) {
    auto p = win::final_path(win::handle_of(file.fd()));
    if (!p) return std::nullopt;
    return std::filesystem::path(win::strip_long_prefix(*p));
}

// This tells only whether unnamed files are switched off. A given file system may still refuse
// one, which shows when create_unnamed fails with EOPNOTSUPP.
bool unnamed_files_linkable() { return !unnamed_files_forced_off(); }

namespace {

Error no_page_query_error() {
    return Error{std::string(tr("le systeme ne dit pas quelles pages d'un fichier sont en memoire",
                                "the system does not tell which pages of a file are in memory")),
                 EOPNOTSUPP};
}

}  // namespace

Result<void> flush_and_drop_cache(const std::filesystem::path& path) {
    auto w = win::wide_path(path);
    if (!w) return fail(w.error());
    {
        // The order matters: the flush turns changed pages into clean ones, which alone can be
        // given up, and the block closes this handle before the second open, since it would itself
        // keep the pages in the cache. Nothing is read through the second handle; opening it is
        // enough.
        auto h = win::open_item_w(*w, GENERIC_WRITE, false);
        if (!h) return fail(h.error());
        if (!::FlushFileBuffers(h->get())) return fail_last();
    }
    // An unbuffered open makes the cache give up the file's clean pages where no other
    // handle keeps them.
    auto h = win::open_item_w(*w, GENERIC_READ, false, FILE_FLAG_NO_BUFFERING);
    if (!h) return fail(h.error());
    return {};
}

Result<std::uint64_t> resident_pages(const std::filesystem::path&) {
    return fail<std::uint64_t>(no_page_query_error());
}

Result<bool> all_pages_resident(const std::filesystem::path&) { return fail<bool>(no_page_query_error()); }

// --- data copy ---

// The system has no copy of open files of its own here: copy_data reads and writes.
Result<std::optional<std::uint64_t>> copy_data_by_system(ReadFile&, WriteFile&, std::uint64_t) {
    // An empty optional inside a successful result means that nothing was copied and nothing
    // failed. It differs from a count of 0, which would report a copy that was made.
    return std::optional<std::uint64_t>{};
}

// Reading this device gives the end of the data at once, and what is written to it is dropped.
const char* empty_device_name() { return "NUL"; }

}  // namespace tf::platform
