#pragma once
// What the Win32 file-system files share: an owned handle, the status of an open handle
// in the program's terms, opening an item without following a link at it, and the
// program's descriptors (the C runtime's, each owning one handle).
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_text.h"
#include "util/error.h"

namespace tf::platform::win {

// A handle closed when dropped.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Handle& operator=(Handle&& o) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle();
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    // Gives the handle up without closing it.
    HANDLE release();

private:
    HANDLE h_ = nullptr;
};

// An error of the C library's kind `code` in the program's form ("… (os error N)").
Error errno_error(int code);

// Ticks of 100 ns since 1601 to nanoseconds since 1970, and back.
std::int64_t ns_of_filetime(std::int64_t ticks);
std::int64_t filetime_of_ns(std::int64_t ns);

// Nanoseconds since 1970 as whole seconds and the nanoseconds past them (also before 1970).
struct SplitTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};
SplitTime split_ns(std::int64_t ns);
// A file time as whole seconds since 1970 (rounded down) and nanoseconds, over its whole
// range: through nanoseconds in 64 bits, times before 1677 or after 2262 would wrap.
SplitTime split_filetime(const FILETIME& t);
// The time a FILETIME holds, in nanoseconds since 1970.
std::int64_t ns_of(const FILETIME& t);

// A 64-bit integer of the system's structures, both ways.
LARGE_INTEGER large_of(std::int64_t v);
std::int64_t value_of(const LARGE_INTEGER& v);

// Status of an open handle. `no_follow`: the handle was opened on the item itself, and a
// symbolic link or junction shows as a link.
Result<FileInfo> info_of_handle(HANDLE h);

// True for the reparse tags the program treats as links: those with the name-surrogate bit
// (bit 29), which name another item (symbolic links, junctions and mount points, and the
// links of file-system filters alike); other tags (deduplicated or cloud files) are the
// item itself.
bool is_link_tag(DWORD tag);

// Opens the item at `path` for `access` with every sharing mode; folders open too.
// `follow` false opens a link itself instead of its target.
Result<Handle> open_item(const std::filesystem::path& path, DWORD access, bool follow, DWORD flags = 0);
// As open_item, for a path already in the wide long form.
Result<Handle> open_item_w(const std::wstring& wide, DWORD access, bool follow, DWORD flags = 0);

// The long form of `path`, or the error of a path holding a NUL (EINVAL) or one the
// system cannot make absolute.
Result<std::wstring> wide_path(const std::filesystem::path& path);

// Removes the empty folder (or folder link) at `wide`, a path in the long form. A folder
// with the read-only attribute (the system sets it on folders it customises, and refuses to
// remove them) loses it first, and gets it back when the removal fails all the same.
Result<void> remove_folder_w(const std::wstring& wide);

// Hands `h` to the C runtime and answers its descriptor (the handle is closed on failure).
Result<int> descriptor_of(Handle h);
// The handle a descriptor of the program owns.
HANDLE handle_of(int fd);

// The folder an open handle names, in the long form (GetFinalPathNameByHandleW).
Result<std::wstring> final_path(HANDLE h);

// The delete disposition of a file open with DELETE access: set, the file goes when its
// last handle closes, however the process ends.
bool set_delete_on_close(HANDLE h, bool on);
// Sets the attributes of an open file (0 stands for none), leaving its times as they are.
bool set_attributes(HANDLE h, DWORD attributes);
// Renames the open file `h` (opened with DELETE access) to the absolute path `to` (plain,
// or in the "\\?\" form); `replace` false refuses an existing name (ERROR_ALREADY_EXISTS).
// The name reaches the system in its native form ("\??\C:\..."), which is what the call
// takes whatever the current folder is.
bool rename_by_handle(HANDLE h, const std::wstring& to, bool replace);
// Gives the open file `h` the further absolute name `to`, a hard link (NtSetInformationFile,
// FileLinkInformation): it keeps the name it had, and a file opened to go when closed
// (FILE_FLAG_DELETE_ON_CLOSE) loses only that one then. `replace` false refuses an existing
// name (ERROR_ALREADY_EXISTS). False with the system's error in GetLastError; a file system
// without hard links answers ERROR_NOT_SUPPORTED or ERROR_INVALID_FUNCTION.
bool link_by_handle(HANDLE h, const std::wstring& to, bool replace);
// Gives the complete file `h`, open with DELETE access and marked to go when closed
// (set_delete_on_close), the absolute name `to` and the attributes `attributes`, and keeps
// it. It is renamed while still marked and unmarked only then, so a process that ends
// between any two of the steps leaves nothing under either name; where the file system
// refuses to rename a marked file, it is unmarked first. An existing item at `to` is never
// replaced (ERROR_ALREADY_EXISTS). False with the system's error in GetLastError: the file
// is then marked again, under its temporary name with its attributes as they were, unless
// unmarking it failed after the rename (it then goes under its new name when closed).
bool name_marked_file(HANDLE h, const std::wstring& to, DWORD attributes);

// Frees what the system allocated with LocalAlloc (security descriptors, SID texts).
struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;

// The security identifier of the user this process runs as, in its text form.
Result<std::wstring> user_sid();
// A security descriptor whose access list (protected: nothing inherited from the folder
// above) lets the user `sid` alone in, for a folder and everything made inside it.
Result<LocalMemory> user_only_security(const std::wstring& sid);

// Whether the volume holding the open item `h` keeps named data streams (NTFS and ReFS
// do, FAT and exFAT do not), as GetVolumeInformationByHandleW tells (FILE_NAMED_STREAMS).
bool volume_has_named_streams(HANDLE h);

// The attributes an unnamed file (one of DirHandle::create_unnamed) shows once named, when
// a copy chose them (copy_file_extras); forgotten when the file's descriptor closes.
void keep_named_attributes(HANDLE h, DWORD attributes);
std::optional<DWORD> named_attributes(HANDLE h);
void forget_named_attributes(HANDLE h);

}  // namespace tf::platform::win
