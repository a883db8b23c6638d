/*
 * Works on files through Win32 handles: opening them, reading their details, renaming, linking and
 * marking them for deletion. A path goes through wide_path and open_item into an owning Handle,
 * which info_of_handle can read through its raw handle and descriptor_of can turn into a C library
 * descriptor. Functions that return a Result carry their error with them. The bool ones that
 * change a file leave it in GetLastError, so the caller must read it before making another system
 * call. user_sid and user_only_security stand apart: the text from the first is what the second
 * needs to build access rights for one user.
 */
#include "platform/win32/win_file.h"

#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <winternl.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tf::platform::win {

// Null is the only empty state. INVALID_HANDLE_VALUE would be taken for a real handle, so the
// result of CreateFileW is tested before it is wrapped.
Handle& Handle::operator=(Handle&& o) noexcept {
    if (this != &o) {
        if (h_ != nullptr) ::CloseHandle(h_);
        h_ = o.h_;
        o.h_ = nullptr;
    }
    return *this;
}

Handle::~Handle() {
    if (h_ != nullptr) ::CloseHandle(h_);
}

// The caller becomes the owner and must close the handle.
HANDLE Handle::release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
}

Error errno_error(int code) { return os_error(code); }

namespace {
constexpr std::int64_t kEpochTicks = 116444736000000000LL;  // 1601 to 1970 in 100 ns ticks
}

std::int64_t ns_of_filetime(std::int64_t ticks) { return (ticks - kEpochTicks) * 100; }
std::int64_t filetime_of_ns(std::int64_t ns) {
    // Rounded down to a whole tick, also before 1970.
    std::int64_t t = ns / 100;
    // Division rounds toward zero, so a negative remainder needs one more step down: -150 ns gives
    // -1 with remainder -50, and then tick -2.
    if (ns % 100 < 0) --t;
    return t + kEpochTicks;
}

// The fraction is kept between 0 and 999999999 also before 1970: -1 ns becomes second -1 with
// 999999999 ns.
SplitTime split_ns(std::int64_t ns) {
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t rest = ns % 1'000'000'000;
    if (rest < 0) {
        rest += 1'000'000'000;
        --seconds;
    }
    return SplitTime{seconds, static_cast<std::uint32_t>(rest)};
}

SplitTime split_filetime(const FILETIME& t) {
    const auto ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    std::int64_t seconds = ticks / 10'000'000;
    std::int64_t rest = ticks % 10'000'000;
    if (rest < 0) {
        rest += 10'000'000;
        --seconds;
    }
    // Seconds are split off before the shift to 1970, so the full count of nanoseconds is never
    // formed. Five ticks after the start of 1970 give second 0 and 500 ns.
    return SplitTime{seconds - kEpochTicks / 10'000'000, static_cast<std::uint32_t>(rest * 100)};
}

std::int64_t ns_of(const FILETIME& t) {
    return ns_of_filetime(
        static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime));
}

LARGE_INTEGER large_of(std::int64_t v) {
    LARGE_INTEGER out;
    std::memcpy(&out, &v, sizeof v);
    return out;
}

std::int64_t value_of(const LARGE_INTEGER& v) {
    std::int64_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// Name surrogate tags stand for another place in the file system, as symbolic links and junctions
// do. Other reparse points hold their own data and count as ordinary files or folders.
bool is_link_tag(DWORD tag) { return IsReparseTagNameSurrogate(tag) != 0; }

Result<FileInfo> info_of_handle(HANDLE h) {
    FileInfo info;
    const DWORD kind = ::GetFileType(h);
    if (kind != FILE_TYPE_DISK) {
        // FILE_TYPE_UNKNOWN is both a valid answer and the sign of a failure; only the last error
        // tells them apart.
        if (kind == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return std::unexpected(last_error());
        info.type = FileType::Special;
        return info;
    }
    BY_HANDLE_FILE_INFORMATION bh{};
    if (!::GetFileInformationByHandle(h, &bh)) return std::unexpected(last_error());
    FILE_BASIC_INFO basic{};
    const bool have_basic = ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
    // The tag stays 0 when it cannot be read, and the item is then reported as a plain file or
    // folder.
    DWORD tag = 0;
    if (bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO ti{};
        if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &ti, sizeof ti)) tag = ti.ReparseTag;
    }
    const bool dir = (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (is_link_tag(tag)) info.type = FileType::Symlink;
    else info.type = dir ? FileType::Directory : FileType::Regular;
    info.size = dir ? 0 : (static_cast<std::uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow;
    // Volume serial number and file index together identify the file, so two hard links to one
    // file get the same id.
    info.id = FileId{bh.dwVolumeSerialNumber, (static_cast<std::uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow};
    // The read-only attribute stands for a file nobody may write.
    if (dir) info.mode = 0777;
    else info.mode = (bh.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    info.atime_ns = ns_of(bh.ftLastAccessTime);
    info.mtime_ns = ns_of(bh.ftLastWriteTime);
    // BY_HANDLE_FILE_INFORMATION has no change time; where the second query fails, the last write
    // time stands in for it.
    info.ctime_ns = have_basic ? ns_of_filetime(value_of(basic.ChangeTime)) : info.mtime_ns;
    return info;
}

Result<std::wstring> wide_path(const std::filesystem::path& path) {
    // The system calls read the path up to its first NUL, so a path that holds one would name a
    // different item.
    if (holds_nul(path)) return std::unexpected(errno_error(EINVAL));
    auto w = long_path(path);
    if (!w) return std::unexpected(last_error());
    return std::move(*w);
}

Result<void> remove_folder_w(const std::wstring& wide) {
    if (::RemoveDirectoryW(wide.c_str())) return {};
    // Saved first, because the attribute query below can replace the last error. A folder that is
    // not read-only, or whose attribute cannot be cleared, reports this first code; after a second
    // attempt, the code of that attempt is reported.
    DWORD code = ::GetLastError();
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(wide.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
        if (::RemoveDirectoryW(wide.c_str())) return {};
        code = ::GetLastError();
        ::SetFileAttributesW(wide.c_str(), a);  // as it was
    }
    return std::unexpected(win32_error(code));
}

Result<Handle> open_item_w(const std::wstring& wide, DWORD access, bool follow, DWORD flags) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. With `follow` false, a link
    // itself is opened instead of its target.
    flags |= FILE_FLAG_BACKUP_SEMANTICS;
    if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    return Handle(h);
}

Result<Handle> open_item(const std::filesystem::path& path, DWORD access, bool follow, DWORD flags) {
    auto w = wide_path(path);
    if (!w) return std::unexpected(w.error());
    return open_item_w(*w, access, follow, flags);
}

// On success the descriptor owns the handle, and closing the descriptor closes it. The handle is
// released only after that, so on failure `h` still owns it and closes it on return.
Result<int> descriptor_of(Handle h) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.get()), _O_BINARY);
    if (fd < 0) return std::unexpected(errno_error(EMFILE));
    h.release();
    return fd;
}

// The handle is only borrowed: the descriptor still owns it, and it must not be closed on its own.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

Result<std::wstring> final_path(HANDLE h) {
    std::wstring out(512, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return std::unexpected(last_error());
        // On success the call returns the length without the terminator, which is less than the
        // buffer size. Otherwise it returns the size it needs, and the loop tries again with more
        // room, as often as necessary if the path grows in between.
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        out.resize(n + 1);
    }
}

// A marked file disappears when its handles are closed; passing false takes the mark back. The
// handle needs DELETE access.
bool set_delete_on_close(HANDLE h, bool on) {
    FILE_DISPOSITION_INFO d{};
    d.DeleteFile = on ? TRUE : FALSE;
    return ::SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d) != 0;
}

bool set_attributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO set{};
    // Zero in this record means "leave unchanged", so clearing all attributes has to be asked for
    // as FILE_ATTRIBUTE_NORMAL. The times stay zero and are therefore kept.
    set.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &set, sizeof set) != 0;
}

// Gives a file marked for deletion its attributes and its name `to`, then removes the mark. The
// mark goes last where the file system allows it, so a process that stops before the rename leaves
// no stray file behind. An existing item at `to` is never replaced.
bool name_marked_file(HANDLE h, const std::wstring& to, DWORD attributes) {
    FILE_BASIC_INFO was{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &was, sizeof was)) return false;
    // Back as it came (marked, its attributes), with the error that stopped the naming. A
    // read-only file cannot be marked: it is marked without that attribute, then given it.
    const auto unnamed = [&](DWORD code, bool unmarked) {
        if (unmarked) {
            set_attributes(h, was.FileAttributes & ~FILE_ATTRIBUTE_READONLY);
            set_delete_on_close(h, true);
        }
        set_attributes(h, was.FileAttributes);
        ::SetLastError(code);
        return false;
    };
    if (!set_attributes(h, attributes)) return unnamed(::GetLastError(), false);
    if (rename_by_handle(h, to, false)) return set_delete_on_close(h, false);
    const DWORD code = ::GetLastError();
    // A taken name is a final answer; renaming without the mark would meet the same item.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return unnamed(code, false);
    // A file system that renames no file marked for deletion: unmarked, then renamed.
    if (!set_delete_on_close(h, false)) return unnamed(code, false);
    if (rename_by_handle(h, to, false)) return true;
    // The error is read here, before the steps that restore the file can overwrite it.
    return unnamed(::GetLastError(), true);
}

namespace {

// A path in the system's native form ("\??\C:\..."), which the by-handle calls take
// whatever the current folder is.
std::wstring native_name(const std::wstring& to) {
    if (to.starts_with(L"\\\\?\\")) return L"\\??\\" + to.substr(4);
    if (to.starts_with(L"\\\\")) return L"\\??\\UNC\\" + to.substr(2);
    return L"\\??\\" + to;
}

// The system's record of a new name (FILE_RENAME_INFO, FILE_LINK_INFORMATION) for `to`, in
// storage aligned for it; `bytes` its size.
template <class Info>
std::vector<std::uint64_t> name_record(const std::wstring& to, bool replace, std::size_t& bytes) {
    const std::wstring name = native_name(to);
    bytes = sizeof(Info) + name.size() * sizeof(wchar_t);
    // Rounds up to whole 8-byte units: 44 bytes take 44 / 8 + 1 = 6 units, or 48 bytes. The
    // elements start at zero, so padding and unset fields are zero too.
    std::vector<std::uint64_t> storage(bytes / sizeof(std::uint64_t) + 1);
    auto* info = reinterpret_cast<Info*>(storage.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    // The length is in bytes, not characters, and counts no terminator.
    info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
    return storage;
}

using SetInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using StatusToError = ULONG(NTAPI*)(NTSTATUS);

}  // namespace

// Adds a hard link named `to` to the open file through NtSetInformationFile. Both ntdll functions
// are looked up once, on the first call, and kept for later ones.
bool link_by_handle(HANDLE h, const std::wstring& to, bool replace) {
    static const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    static const auto set_info =
        ntdll ? reinterpret_cast<SetInformationFile>(::GetProcAddress(ntdll, "NtSetInformationFile")) : nullptr;
    static const auto to_error =
        ntdll ? reinterpret_cast<StatusToError>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")) : nullptr;
    if (!set_info || !to_error) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    std::size_t bytes = 0;
    auto storage = name_record<FILE_LINK_INFORMATION>(to, replace, bytes);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = set_info(h, &io, storage.data(), static_cast<ULONG>(bytes), FileLinkInformation);
    // Negative NTSTATUS values are warnings and errors; zero and above are success.
    if (status >= 0) return true;
    const ULONG code = to_error(status);
    ::SetLastError(code == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : code);
    return false;
}

bool rename_by_handle(HANDLE h, const std::wstring& to, bool replace) {
    std::size_t bytes = 0;
    auto storage = name_record<FILE_RENAME_INFO>(to, replace, bytes);
    return ::SetFileInformationByHandle(h, FileRenameInfo, storage.data(), static_cast<DWORD>(bytes)) != 0;
}

Result<std::wstring> user_sid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::unexpected(last_error());
    Handle owned(token);
    DWORD need = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &need);
    // The call above only asks for the size and is expected to fail. If it gives no size, a
    // one-byte buffer is used and the second call reports the error.
    std::unique_ptr<char[]> buf(new char[need > 0 ? need : 1]);
    if (!::GetTokenInformation(token, TokenUser, buf.get(), need, &need)) return std::unexpected(last_error());
    wchar_t* text = nullptr;
    // The SID pointer points into `buf`, which must live until the conversion is done.
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.get())->User.Sid, &text))
        return std::unexpected(last_error());
    LocalMemory freed(text);
    return std::wstring(text);
}

// Builds a descriptor with a single entry: full access for `sid`, inherited by files and folders
// created inside. "P" blocks entries from the parent folder, so no other account gains access by
// inheritance. `sid` must be in the text form "S-1-...", as user_sid returns it.
Result<LocalMemory> user_only_security(const std::wstring& sid) {
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return std::unexpected(last_error());
    return LocalMemory(sd);
}

}  // namespace tf::platform::win
