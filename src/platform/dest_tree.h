#pragma once
// A folder tree that receives files and folders whose names came from outside (archive
// members). Below the root every component is made or opened one at a time without
// following a link, so a link planted in the tree can never lead a write outside it; the
// root itself is opened as given (a linked destination folder is legitimate). A file is
// written unnamed in its folder and appears under its name only when complete: new
// names are linked in (never replacing), an existing name is replaced by a synced
// temporary file renamed over it, so what a link at that name pointed to is untouched.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tf::platform {

struct DestDir;  // an open folder of a tree, as the system holds it

// A file being written into a DestTree. Dropped without commit(): nothing remains.
class PendingFile {
public:
    PendingFile();
    PendingFile(PendingFile&&) noexcept;
    PendingFile& operator=(PendingFile&&) noexcept;
    ~PendingFile();

    // Writes all of `n` bytes; interrupted writes are repeated, a write of no byte fails.
    Result<void> write_all(const void* buf, std::size_t n);
    // Writes all of `n` bytes at `offset`, leaving the position of write_all where it is.
    Result<void> write_at(std::uint64_t offset, const void* buf, std::size_t n);
    // Cuts the file to `size` bytes; write_all goes on from there.
    Result<void> truncate(std::uint64_t size);
    // Data and metadata on the disk.
    Result<void> sync();
    // Access and write times in nanoseconds since 1970 UTC; an absent one stays as it is.
    Result<void> set_times(std::optional<std::int64_t> atime_ns, std::optional<std::int64_t> mtime_ns);
    // Puts the complete file under its name. An existing file or link of that name is
    // replaced; a folder of that name is an error and stays.
    Result<void> commit();

    struct State;

private:
    friend class DestTree;
    friend class DestFolder;
    friend Result<PendingFile> new_pending_file(const std::shared_ptr<const DestDir>& dir, const std::string& name);
    std::unique_ptr<State> s_;
};

// A folder of a DestTree, open: new files are made in it from any thread, while the tree
// itself stays with one thread.
class DestFolder {
public:
    DestFolder();
    DestFolder(const DestFolder&);
    DestFolder& operator=(const DestFolder&);
    ~DestFolder();

    // As DestTree::create_file for a file of this folder.
    Result<PendingFile> create_file(const std::string& name) const;

    struct State;

private:
    friend class DestTree;
    std::shared_ptr<const State> s_;
};

class DestTree {
public:
    DestTree();
    DestTree(DestTree&&) noexcept;
    DestTree& operator=(DestTree&&) noexcept;
    ~DestTree();

    // The tree at `root`; nothing is opened or made yet.
    explicit DestTree(std::filesystem::path root);

    const std::filesystem::path& root() const;
    // Creates the root with every missing parent (links followed: the root is the
    // user's choice) when nothing is there, and opens it.
    Result<void> make_root();
    // True when anything, a link included, is at the root's path.
    bool root_exists() const;

    // Creates every missing folder of `parts` below the root (the root first, as
    // make_root). An existing folder is kept; anything else in the way, a link to a
    // folder included, is an error.
    Result<void> make_dirs(std::span<const std::string> parts);
    // True when anything, a link included, is at `parts` (the parents are not followed
    // through links either).
    bool exists(std::span<const std::string> parts);
    // A new file for `parts` (at least one name); the parents must exist as folders. A
    // folder already at the name is an error at once.
    Result<PendingFile> create_file(std::span<const std::string> parts);
    // The existing folder at `parts` (the root when empty), opened as create_file opens
    // the parents.
    Result<DestFolder> folder(std::span<const std::string> parts);
    // Removes from the folder at `parts` (the root when empty, opened as create_file opens
    // the parents) the hidden temporaries ".tarnwickfiler-tmp-<id>-<n>" that a process of
    // id <id> left when it was ended before it could rename them: only regular files, and
    // only where no process of that id runs now (this one's are kept, another of its
    // writers may be naming its file). A folder that cannot be read is left as it is.
    void remove_stale_temporaries(std::span<const std::string> parts);

    struct State;

private:
    std::unique_ptr<State> s_;
};

// The id of the process that made the hidden temporary `name` (".tarnwickfiler-tmp-<id>-<n>");
// none for any other name.
std::optional<int> temporary_name_process(std::string_view name);

// The names of `path` below `root` when `path` lies strictly below it, compared by
// their components; none otherwise.
std::optional<std::vector<std::string>> names_below(const std::filesystem::path& root,
                                                    const std::filesystem::path& path);

}  // namespace tf::platform
