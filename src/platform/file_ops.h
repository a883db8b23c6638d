#pragma once
// The file-system calls of the file-operation engine, shaped by what it needs: metadata
// without following links, exact renames (with or without replacing), new files made
// beside their destination, and data copies done by the kernel where it can.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "util/error.h"

namespace tf::platform {

enum class FileType : std::uint8_t { Regular, Directory, Symlink, Special };

// The identity of a file: two paths name the same item when their ids are equal.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

struct FileInfo {
    FileType type = FileType::Regular;
    std::uint64_t size = 0;
    FileId id;
    std::uint32_t mode = 0;     // permission bits (07777)
    std::int64_t atime_ns = 0;  // since 1970-01-01 UTC
    std::int64_t mtime_ns = 0;
    std::uint32_t owner = 0;  // user and group ids
    std::uint32_t group = 0;
    std::int64_t ctime_ns = 0;  // the last change of content or status
};

// Every call below that takes a path or a name refuses one holding a NUL byte (EINVAL):
// the system would see it cut short and act on another item.

// Metadata of the item itself (a link is not followed).
Result<FileInfo> lstat_info(const std::filesystem::path& path);
// Metadata of what the path leads to (links followed).
Result<FileInfo> stat_info(const std::filesystem::path& path);
// True when the error says the item does not exist.
bool is_not_found(const Error& e);
// True when the error says the two paths lie on different file systems.
bool is_cross_device(const Error& e);

struct DirEntry {
    std::string name;
    FileType type = FileType::Regular;
    std::optional<FileInfo> info;  // filled when asked for (the entry itself, no link followed)
};
// The entries of a folder without "." and "..", in the order the system lists them.
// An entry whose type (or, `with_info`, whose metadata) cannot be read is left out. A
// link at `path` itself is refused unless `follow_link`.
Result<std::vector<DirEntry>> list_dir(const std::filesystem::path& path, bool follow_link = false,
                                       bool with_info = false);

// Creates one folder (mode 0777 less the umask). An existing item is an error (EEXIST).
Result<void> make_dir(const std::filesystem::path& path);
bool is_already_exists(const Error& e);
// Creates the folder and every missing parent (links in the way are followed).
Result<void> make_dirs(const std::filesystem::path& path);
Result<void> remove_dir(const std::filesystem::path& path);   // an empty folder only
Result<void> remove_file(const std::filesystem::path& path);  // unlink: a link itself
Result<std::string> read_link(const std::filesystem::path& path);
// The absolute path with every link, "." and ".." resolved (realpath); the item must exist.
Result<std::filesystem::path> real_path(const std::filesystem::path& path);
Result<void> make_symlink(const std::string& target, const std::filesystem::path& path);

// Renames without replacing (renameat2 RENAME_NOREPLACE). The same path on both sides
// succeeds without a call. On a file system that lacks the flag, a non-folder is
// moved by a checked link + unlink; a folder gets the error.
Result<void> rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames, replacing an existing destination that is not a folder (rename(2)).
Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Flushes a written file's data to the disk (a link at `path` is not followed).
Result<void> sync_file_data(const std::filesystem::path& path);

// A fresh name beside `destination`, ".tarnwickfiler-tmp-<pid>-<n>" (n grows with every
// call). Nothing is checked: the caller creates it with O_EXCL and asks again on EEXIST.
std::filesystem::path temp_path_beside(const std::filesystem::path& destination);

// The system's name of the device that reads as empty ("/dev/null", "NUL"), for a library
// that wants a file it must find nothing in.
const char* empty_device_name();

// A file open for reading, closed when dropped.
class ReadFile {
public:
    ReadFile() = default;
    // follow_link false: a link at `path` is refused (O_NOFOLLOW). The open never blocks
    // on a FIFO or a device (info() tells their type); reads on them do not block either
    // unless `blocking_reads`.
    static Result<ReadFile> open(const std::filesystem::path& path, bool follow_link, bool blocking_reads = false);
    // Takes over an open descriptor.
    static ReadFile adopt(int fd);
    ReadFile(ReadFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    ReadFile& operator=(ReadFile&& o) noexcept;
    ~ReadFile();
    Result<FileInfo> info() const;
    // Reads up to `n` bytes; 0 at the end. Interrupted reads are retried.
    Result<std::size_t> read(void* buf, std::size_t n);
    // The next read starts at the file's first byte again.
    Result<void> rewind();
    // Tells the system the file will be read once from start to end.
    void advise_sequential();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A new file open for writing, created with O_EXCL (never an existing item, never
// through a link); closed when dropped (without a check: call close()).
class WriteFile {
public:
    WriteFile() = default;
    // Created with mode 0600.
    static Result<WriteFile> create_new(const std::filesystem::path& path);
    // Created with permission bits `mode`, whatever the umask.
    static Result<WriteFile> create_new(const std::filesystem::path& path, std::uint32_t mode);
    // Created with mode 0666 less the umask, as any new file of the user.
    static Result<WriteFile> create_new_user_file(const std::filesystem::path& path);
    // A regular file created (mode 0666 less the umask) or emptied: a download target
    // that replaces what was there. A link at `path` or anything but a regular file is
    // refused.
    static Result<WriteFile> create_or_truncate(const std::filesystem::path& path);
    // Takes over an open descriptor.
    static WriteFile adopt(int fd);
    WriteFile(WriteFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    WriteFile& operator=(WriteFile&& o) noexcept;
    ~WriteFile();
    Result<void> write_all(const void* buf, std::size_t n);
    Result<void> set_mode(std::uint32_t mode);
    Result<void> set_owner(std::uint32_t owner, std::uint32_t group);
    Result<void> set_times(std::int64_t atime_ns, std::int64_t mtime_ns);
    Result<void> datasync();
    // Data and metadata on the disk (fsync).
    Result<void> sync();
    Result<void> close();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Puts a folder's entries on the disk (fsync of the folder), so that names made, renamed
// or removed in it survive a crash. A file system that cannot sync folders is no error.
Result<void> sync_folder(const std::filesystem::path& folder);

// Whether this system can put everything written on one file system on the disk in one
// call (sync_file_system); where it cannot, each file is flushed on its own.
bool file_system_sync_available();
// Puts every file and folder entry written on the file system that holds `folder` on the
// disk; only where file_system_sync_available().
Result<void> sync_file_system(const std::filesystem::path& folder);

// An open folder: operations on the names inside it resolve one component only.
class DirHandle {
public:
    DirHandle() = default;
    static Result<DirHandle> open(const std::filesystem::path& path);
    DirHandle(DirHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    DirHandle& operator=(DirHandle&& o) noexcept;
    ~DirHandle();
    Result<FileInfo> lstat(const std::string& name) const;
    Result<ReadFile> open_read(const std::string& name, bool follow_link) const;
    Result<WriteFile> create_new(const std::string& name, std::uint32_t mode) const;
    // A new regular file without a name in this folder (O_TMPFILE), permission bits
    // `mode` whatever the umask. It vanishes when closed unless linked in first.
    // is_unnamed_unsupported tells the errors of a file system that cannot make one.
    Result<WriteFile> create_unnamed(std::uint32_t mode) const;
    // Gives the unnamed `file` the name `name` in this folder (linkat of /proc/self/fd/N).
    // Never replaces: an existing item, a dangling link included, gives EEXIST.
    Result<void> link_unnamed(const WriteFile& file, const std::string& name) const;
    // As rename_noreplace / rename_replace, both names inside this folder.
    Result<void> rename_noreplace(const std::string& from, const std::string& to) const;
    Result<void> rename_replace(const std::string& from, const std::string& to) const;
    Result<void> remove_file(const std::string& name) const;
    // An empty folder inside this one.
    Result<void> remove_dir(const std::string& name) const;
    // A new folder `name` inside this one, as make_dir makes one (an existing item: EEXIST).
    Result<void> make_dir(const std::string& name) const;
    // A new link `name` inside this one, as make_symlink makes one.
    Result<void> make_symlink(const std::string& target, const std::string& name) const;
    // Puts the entries of this folder on the disk, as sync_folder does.
    Result<void> sync() const;
    // As sync_file_system, for the file system that holds this folder.
    Result<void> sync_file_system() const;
    // The folder `name` inside this one, opened without following a link, and, with
    // `expected`, checked to be that folder still (by its identity): a link, an item that
    // is not a folder, or another folder at the name gives folder_changed_error(). A walk
    // that goes down a tree this way never leaves it, whatever is renamed meanwhile.
    Result<DirHandle> open_folder(const std::string& name, const std::optional<FileId>& expected = {}) const;
    // The status of the open folder itself.
    Result<FileInfo> info() const;
    // Its entries, as list_dir gives those of a path.
    Result<std::vector<DirEntry>> list(bool with_info = false) const;
    // The target of the link `name` inside this folder.
    Result<std::string> read_link(const std::string& name) const;

private:
    friend Result<void> rename_between(const DirHandle&, const std::string&, const DirHandle&, const std::string&,
                                       bool);
    int fd_ = -1;
};

// Renames `from` in `from_dir` to `to` in `to_dir`, as rename_replace (`replace`) or
// rename_noreplace do, each name resolved in its open folder only.
Result<void> rename_between(const DirHandle& from_dir, const std::string& from, const DirHandle& to_dir,
                            const std::string& to, bool replace);

// "The folder was replaced while the job ran …": what DirHandle::open_folder gives for a
// folder that is now a link, another item or another folder.
Error folder_changed_error();
bool is_folder_changed(const Error& e);

// A path that names the open file itself, whatever is renamed after its open, for a
// library that opens a file by its path: /proc/self/fd/N where the system has it; on
// Windows the file's path now (GetFinalPathNameByHandle). None when there is no such name.
std::optional<std::filesystem::path> path_of_open_file(const ReadFile& file);

// True for the errors of create_unnamed that mean the file system cannot make unnamed files.
bool is_unnamed_unsupported(const Error& e);
// Whether unnamed files can be linked in at all (/proc/self/fd is there).
bool unnamed_files_linkable();

// The system behaves, for this process, as a file system without unnamed files and/or
// without RENAME_NOREPLACE would (tests of the paths taken there).
struct FsFallbacks {
    bool no_unnamed_files = false;
    bool no_rename_noreplace = false;
};
void force_fs_fallbacks(const FsFallbacks& fallbacks);

// Writes a file's dirty data to the disk and drops its pages from the cache, so that the
// next read comes from the device (on a file system whose cache is its medium, and for
// pages another program maps, the pages stay).
Result<void> flush_and_drop_cache(const std::filesystem::path& path);
// How many pages of the file are in the cache now (mincore over a mapping of it).
Result<std::uint64_t> resident_pages(const std::filesystem::path& path);
// Whether every page of the file is in the cache now (an empty file: true).
Result<bool> all_pages_resident(const std::filesystem::path& path);

// Copies the content of `from` (from offset 0) into `to` with copy_file_range in large
// steps (the kernel clones the extents where the file system can), else with reads and
// writes through a 1 MiB buffer. `expected_size` is the size the source had when opened:
// the copy stops there (a size of 0 reads to the end, for files that report no size).
// Returns the bytes copied.
Result<std::uint64_t> copy_data(ReadFile& from, WriteFile& to, std::uint64_t expected_size);

}  // namespace tf::platform
