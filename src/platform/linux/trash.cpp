/*
 * Moves files and folders into a trash in the freedesktop.org layout by rename, and moves them
 * back to where they were. `TrashMover::State::move` locates the item, finds its mount point, then
 * tries the home trash when it lies on the item's device, else a trash at the item's mount point.
 * `move_into` does the move: it reserves a name with a new info file, then renames the item into
 * `files`. State keeps the mount table, the last folder, the open trashes and the next free
 * numbers between items, so a batch repeats little work. `restore_from_trash` needs only the
 * `TrashedItem` record, and renames back after checking that record against the disk.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/known_folders.h"
#include "platform/mount_table.h"

namespace tf::platform {
namespace fs = std::filesystem;
namespace {

// An owned file descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    // The source is left at -1, so its destructor does not close a descriptor that now belongs
    // here.
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            // The descriptor held so far is closed before being overwritten, else it would leak;
            // the self-assignment test keeps this from closing the one being moved.
            if (fd_ >= 0) ::close(fd_);
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// The texts of this file are English: English quotes.
std::string quoted(const fs::path& p) { return fmt::format("\"{}\"", p.string()); }

// Builds the error of a refused move. `code` is the errno when there is one; callers branch on it,
// as `move` does with EXDEV, so it has to be passed on and not only put into the text.
std::unexpected<Error> refused(const std::string& details, std::optional<int> code = std::nullopt) {
    return std::unexpected(Error{"Trash operation failed: " + details, code});
}

std::unexpected<Error> refused_os(const std::string& what, int code) {
    return refused(what + ": " + os_error_text(code), code);
}

// True when `inner` is `outer` or lies inside it, component by component.
bool path_holds(const fs::path& outer, const fs::path& inner) {
    // Comparing components and not characters keeps "/a/b" from holding "/a/bc", while "/a/b"
    // holds both "/a/b" and "/a/b/c".
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

bool has_dotdot(const fs::path& p) {
    // Looks at whole components: "a/../b" matches, a file called "a..b" does not.
    for (const auto& part : p)
        if (part == "..") return true;
    return false;
}

// A folder of the trash: created with mode 0700 when missing, then opened without
// following a link. `must_own`: an existing folder must belong to `uid`.
Result<Fd> open_trash_subdir(int dirfd, const char* name, bool must_own, uid_t uid) {
    // EEXIST says only that something has the name. The open below settles what it is: O_DIRECTORY
    // refuses a file and O_NOFOLLOW a link.
    if (::mkdirat(dirfd, name, 0700) != 0 && errno != EEXIST) return std::unexpected(os_error(errno));
    Fd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::unexpected(os_error(errno));
    struct stat st {};
    // Ownership is read from the open descriptor, not by name, so the folder checked is the very
    // folder that is returned.
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error(errno));
    if (must_own && st.st_uid != uid) return std::unexpected(os_error(EACCES));
    return fd;
}

// An item's folder as given (absolute), resolved and open.
struct Folder {
    fs::path given;
    fs::path resolved;  // links resolved
    Fd fd;
    // With `ino`, the identity of the opened folder; `still_named` compares it with what the paths
    // lead to now.
    dev_t dev = 0;
    ino_t ino = 0;
};

// True while the folder's given and resolved paths both still lead to the folder that
// was opened (a folder renamed, removed or replaced since gives false).
bool still_named(const Folder& f) {
    struct stat st {};
    if (::stat(f.given.c_str(), &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino) return false;
    if (f.resolved == f.given) return true;
    return ::stat(f.resolved.c_str(), &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino;
}

// The item being moved: its folder (resolved, and open), its name and its metadata.
struct ItemPlace {
    fs::path given;
    fs::path folder;  // absolute, links resolved
    std::string name;
    int folder_fd = -1;  // owned by the mover's folder
    dev_t folder_dev = 0;
    struct stat st {};
    // Only the folder part has its links resolved. An item that is itself a link keeps its own
    // name, so the link is moved and not what it points to.
    fs::path path() const { return folder / name; }
};

// Completes `given` against the current folder, drops trailing separators, and checks
// that it names an item of its own. Fills `abs` (the absolute path).
Result<std::string> item_name(const fs::path& given, fs::path& abs) {
    abs = given;
    if (!abs.is_absolute()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        if (ec)
            return refused_os(
                "the current folder, needed to complete the relative path " + quoted(given) + ", cannot be read",
                ec.value());
        abs = cwd / given;
    }
    // Separators are cut from the text because "/a/b/" would give an empty filename; "/a/b" gives
    // "b". The size test leaves "/" whole for the root check below.
    std::string text = abs.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    abs = fs::path(text);
    std::string name = abs.filename().native();
    // A last component of "." or ".." stands for some other folder, and renaming needs a real
    // entry name in the parent.
    if (text == "/" || name.empty() || name == "." || name == "..")
        return refused(quoted(given) + " is a root or names no item of its own");
    return name;
}

// Resolves and opens the folder `parent` of the item `given`.
Result<Folder> open_folder(const fs::path& given, const fs::path& parent) {
    // Errors name the item and not only its folder, since that is the path the caller passed.
    // Device and inode come from the open descriptor, so they describe what `fd` refers to even if
    // the path is changed meanwhile.
    std::error_code ec;
    Folder f;
    f.given = parent;
    f.resolved = fs::canonical(parent, ec);
    if (ec) return refused_os("the folder of " + quoted(given) + " cannot be read", ec.value());
    f.fd = Fd(::open(f.resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!f.fd) return refused_os("the folder of " + quoted(given) + " cannot be opened", errno);
    struct stat st {};
    if (::fstat(f.fd.get(), &st) != 0) return refused_os("the folder of " + quoted(given) + " cannot be read", errno);
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    return f;
}

// Tells one file from another. An inode number can be given to a new file after the old one is
// deleted, so the birth time is kept beside it where the file system has one.
struct Identity {
    FileId id;
    std::int64_t born_ns = 0;  // 0: the file system keeps no birth time
};

// Reads the identity of an entry without following a link; the error is the bare errno. With
// AT_FDCWD and an absolute path, as in `restore_from_trash`, it works without an open folder.
[[nodiscard]] std::expected<Identity, int> identity_at(int dirfd, const char* name) {
    struct statx sx {};
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0) return std::unexpected(errno);
    // The device is put together with `makedev` so that it compares equal to an `st_dev`, which
    // `move_into` uses as its fallback.
    Identity out{FileId{static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino}, 0};
    // The kernel sets this bit only when it really filled in the birth time; asking for it is no
    // guarantee.
    if (sx.stx_mask & STATX_BTIME)
        out.born_ns = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
    return out;
}

// An open trash folder and what its info files' `Path` is relative to.
struct TrashDir {
    fs::path path;
    Fd fd;
    std::optional<fs::path> topdir;  // none for the home trash (absolute paths)
};

// The longest base name that leaves room for ".NNNNN.trashinfo" within NAME_MAX bytes,
// cut on a UTF-8 character boundary; a name without one there is cut at the limit.
std::string trash_base_name(const std::string& name) {
    // 255 bytes less the 16 of the longest suffix: 6 for ".99999" and 10 for ".trashinfo", which
    // leaves 239.
    constexpr std::size_t kMax = 255 - 16;
    if (name.size() <= kMax) return name;
    // `name[n]` is the first byte cut off. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back: with a three-byte character starting at 238,
    // `name[239]` is a continuation byte and 238 bytes are kept.
    std::size_t n = kMax;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    if (n == 0) n = kMax;
    return name.substr(0, n);
}

// A trash with its `info` and `files` folders open.
struct OpenTrash {
    TrashDir dir;
    Fd info;
    Fd files;
};

// Takes over `dir` and opens both subfolders, creating them when missing. Their owner is not
// compared here; for a trash on a mount, `open_mount_trash` has compared that of the folder above
// them.
Result<OpenTrash> open_trash_folders(TrashDir dir, uid_t uid) {
    auto info = open_trash_subdir(dir.fd.get(), "info", false, uid);
    if (!info)
        return refused(quoted(dir.path / "info") + " cannot be used: " + info.error().text, info.error().os_code);
    auto files = open_trash_subdir(dir.fd.get(), "files", false, uid);
    if (!files)
        return refused(quoted(dir.path / "files") + " cannot be used: " + files.error().text, files.error().os_code);
    return OpenTrash{std::move(dir), std::move(*info), std::move(*files)};
}

// True when a folder of the trash was removed since it was opened.
bool trash_removed(const OpenTrash& trash) {
    for (const Fd* fd : {&trash.dir.fd, &trash.info, &trash.files}) {
        struct stat st {};
        // A removed folder stays usable through its descriptor, but its link count drops to 0;
        // that is how the removal shows. `move_into_cached` asks this after a failed move to
        // decide whether reopening is worthwhile.
        if (::fstat(fd->get(), &st) != 0 || st.st_nlink == 0) return true;
    }
    return false;
}

// `first_slot`: the number to start from for this base name (1: the name itself); set
// to the number after the one taken.
Result<TrashedItem> move_into(const ItemPlace& item, const OpenTrash& open, int& first_slot) {
    // Reserves a free name by creating its info file, then renames the item to the same name in
    // `files`. The info file comes first, so an item does not sit in `files` without a record of
    // its origin; each failure after that removes the info file again.
    const TrashDir& trash = open.dir;
    const Fd* info = &open.info;
    const Fd* files = &open.files;
    const fs::path item_path = item.path();
    // With a topdir of "/mnt/usb", the item "/mnt/usb/docs/a.txt" is recorded as "docs/a.txt",
    // which stays right when the disk is mounted elsewhere. The home trash records the absolute
    // path.
    const std::string path_value =
        trash.topdir ? item_path.lexically_relative(*trash.topdir).native() : item_path.native();
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const std::string text = trash_info_text(percent_encode_path(path_value), now);
    const std::string base = trash_base_name(item.name);

    // A new entry of the caller's map is 0, which `max` raises to 1. The names tried are "a.txt",
    // "a.txt.2", "a.txt.3" and so on; the limit keeps the number within the five digits
    // `trash_base_name` leaves room for.
    for (int n = std::max(first_slot, 1); n < 100000; ++n) {
        const std::string slot = n == 1 ? base : base + "." + std::to_string(n);
        const std::string info_name = slot + ".trashinfo";
        // O_EXCL makes the creation the reservation: of two programs trashing the same name at
        // once, one gets EEXIST and goes on to the next number.
        int fd = ::openat(info->get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return refused_os("the information file " + quoted(trash.path / "info" / info_name) + " cannot be created",
                              errno);
        }
        WriteFile out = WriteFile::adopt(fd);
        auto written = out.write_all(text.data(), text.size());
        // The text counts as written only when closing succeeds too, since a delayed write error
        // can surface there.
        if (written) written = out.close();
        if (!written) {
            ::unlinkat(info->get(), info_name.c_str(), 0);
            return refused("the information file " + quoted(trash.path / "info" / info_name) +
                               " cannot be written: " + written.error().text,
                           written.error().os_code);
        }
        // RENAME_NOREPLACE turns an occupied name in `files` into EEXIST instead of overwriting
        // it. Across file systems or mounts the rename fails with EXDEV, which `move` looks for.
        if (::renameat2(item.folder_fd, item.name.c_str(), files->get(), slot.c_str(), RENAME_NOREPLACE) != 0) {
            // Saved first, because the `unlinkat` that follows may change errno.
            const int code = errno;
            ::unlinkat(info->get(), info_name.c_str(), 0);
            if (code == EEXIST) continue;  // a `files/N` left without its info file
            return refused_os(quoted(item.given) + " cannot be moved into " + quoted(trash.path / "files"), code);
        }
        // The values read before the move serve as a fallback, since a rename keeps device and
        // inode. The item has already moved here, so failing to read its identity again must not
        // turn the result into an error.
        Identity identity{
            FileId{static_cast<std::uint64_t>(item.st.st_dev), static_cast<std::uint64_t>(item.st.st_ino)}, 0};
        if (auto now_there = identity_at(files->get(), slot.c_str())) identity = *now_there;
        // The next item with the same base name starts after this number instead of trying all the
        // taken ones again.
        first_slot = n + 1;
        TrashedItem out_item;
        out_item.deleted_path = item.given;
        out_item.parsing_name = (trash.path / "files" / slot).native();
        out_item.display_name = item.name;
        // The resolved folder, and not the one given: the info file's path was made from it, and
        // `restore_from_trash` compares the two.
        out_item.origin_folder = item.folder;
        out_item.deleted_at = now;
        out_item.info_file = trash.path / "info" / info_name;
        out_item.id = identity.id;
        out_item.born_ns = identity.born_ns;
        return out_item;
    }
    return refused("no free name is left for " + quoted(item.given) + " in " + quoted(trash.path / "files"));
}

// The home trash, with the device it lies on (that of its nearest existing folder).
struct HomeTrash {
    fs::path path;  // links of its existing part resolved
    dev_t device = 0;
};

// Finds where the home trash is or would be, without creating anything. It climbs from the wanted
// path to the nearest folder that resolves, gathering the missing names in `rest`. If the data
// folder is "/d/x" and only "/d" exists, `rest` becomes "x/Trash" and the result is "/d/x/Trash"
// on the device of "/d".
std::optional<HomeTrash> find_home_trash() {
    auto data = local_app_data_folder();
    if (!data) return std::nullopt;
    fs::path probe = (*data / "Trash").lexically_normal();
    fs::path rest;
    std::error_code ec;
    for (;;) {
        fs::path resolved = fs::canonical(probe, ec);
        if (!ec) {
            struct stat st {};
            if (::stat(resolved.c_str(), &st) != 0) return std::nullopt;
            return HomeTrash{rest.empty() ? resolved : resolved / rest, st.st_dev};
        }
        // Nothing is left to climb once the probe is the bare root; without this stop the loop
        // would not end, as the parent of "/" is "/".
        if (!probe.has_relative_path()) return std::nullopt;
        rest = rest.empty() ? probe.filename() : probe.filename() / rest;
        probe = probe.parent_path();
    }
}

Result<TrashDir> open_home_trash(const HomeTrash& home) {
    // The parents are made apart from the trash itself, which gets mode 0700 so that other users
    // cannot look into it.
    if (auto made = make_dirs(home.path.parent_path()); !made)
        return refused(quoted(home.path.parent_path()) + " cannot be created: " + made.error().text,
                       made.error().os_code);
    if (::mkdir(home.path.c_str(), 0700) != 0 && errno != EEXIST)
        return refused_os("the trash " + quoted(home.path) + " cannot be created", errno);
    Fd fd(::open(home.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return refused_os("the trash " + quoted(home.path) + " cannot be opened", errno);
    // No topdir, so `move_into` records absolute paths.
    return TrashDir{home.path, std::move(fd), std::nullopt};
}

// `$topdir/.Trash/$uid` when `.Trash` is a real folder with the sticky bit, else
// `$topdir/.Trash-$uid`; either must be a real folder owned by the user.
Result<TrashDir> open_mount_trash(const fs::path& topdir, uid_t uid, dev_t item_device) {
    Fd top(::open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top) return refused_os("the mount point " + quoted(topdir) + " cannot be opened", errno);
    const std::string uid_text = std::to_string(uid);
    // The trash folder could itself be a mount of something else. Items cannot be renamed to
    // another device, so such a folder is of no use here.
    auto on_item_device = [&](const Fd& fd) {
        struct stat st {};
        return ::fstat(fd.get(), &st) == 0 && st.st_dev == item_device;
    };
    Fd shared(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // In a shared folder the sticky bit keeps users from renaming or removing each other's
    // entries; without it `.Trash` is passed over.
    if (shared && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
        auto mine = open_trash_subdir(shared.get(), uid_text.c_str(), true, uid);
        // A failure in the shared folder is not reported: control goes on to the user's own
        // `.Trash-$uid`, whose errors are the ones returned.
        if (mine && on_item_device(*mine)) return TrashDir{topdir / ".Trash" / uid_text, std::move(*mine), topdir};
    }
    const std::string own_name = ".Trash-" + uid_text;
    auto own = open_trash_subdir(top.get(), own_name.c_str(), true, uid);
    if (!own)
        return refused("no usable trash on " + quoted(topdir) + ": " + quoted(topdir / own_name) +
                           " cannot be used: " + own.error().text,
                       own.error().os_code);
    if (!on_item_device(*own))
        return refused("no usable trash on " + quoted(topdir) + ": " + quoted(topdir / own_name) +
                       " lies on another device");
    return TrashDir{topdir / own_name, std::move(*own), topdir};
}

std::string local_date_time(std::int64_t unix_seconds) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // `tm_year` counts from 1900 and `tm_mon` from 0, hence the additions. The zero padding gives
    // a fixed width, as in "2024-03-05T07:08:09".
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

std::optional<std::string> read_small_file(const fs::path& path) {
    auto file = ReadFile::open(path, false);
    if (!file) return std::nullopt;
    std::string out;
    char buf[4096];
    // The size is tested before each read, so reading ends once 65536 bytes are held. A longer
    // file is cut there, not refused; a read error gives no text at all.
    while (out.size() < (1u << 16)) {
        auto n = file->read(buf, sizeof buf);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        out.append(buf, *n);
    }
    return out;
}

// The folder a per-mount trash's relative `Path` values start from.
std::optional<fs::path> topdir_of(const fs::path& trash_dir) {
    // Undoes the layouts of `open_mount_trash`: "/mnt/.Trash-1000" and "/mnt/.Trash/1000" both
    // give "/mnt". Another layout gives none, and a relative path recorded there cannot be placed.
    const std::string name = trash_dir.filename().native();
    if (name.starts_with(".Trash-")) return trash_dir.parent_path();
    if (trash_dir.parent_path().filename() == ".Trash") return trash_dir.parent_path().parent_path();
    return std::nullopt;
}

}  // namespace

// What one mover remembers between items. Everything is filled at first use and lives as long as
// the mover.
struct TrashMover::State {
    const uid_t uid = ::getuid();
    std::optional<std::vector<MountEntry>> table;
    // Two levels: the outer one is empty until the search was made, the inner one when the search
    // found no place. A failed search is thus remembered and not repeated for each item.
    std::optional<std::optional<HomeTrash>> home;
    std::optional<Folder> folder;
    std::optional<OpenTrash> home_trash;
    std::vector<OpenTrash> mount_trashes;
    // Per trash folder and base name: the number to try first.
    std::unordered_map<std::string, int> next_slot;

    // Read once per mover: a file system mounted later is not in the table this mover goes by.
    const std::vector<MountEntry>& mounts() {
        if (!table) table = read_mount_table();
        return *table;
    }
    const std::optional<HomeTrash>& home_place() {
        if (!home) home = find_home_trash();
        return *home;
    }

    // Finds the item's folder, name and metadata. Items from the same folder share one open
    // descriptor, as long as `still_named` confirms that the path leads there. The returned
    // `folder_fd` is borrowed from `folder` and ends with the next call that opens another one.
    Result<ItemPlace> locate(const fs::path& given) {
        fs::path abs;
        auto name = item_name(given, abs);
        if (!name) return std::unexpected(name.error());
        const fs::path parent = abs.parent_path();
        if (!folder || folder->given != parent || !still_named(*folder)) {
            // Emptied before opening, so that a failure does not leave the former folder cached.
            folder.reset();
            auto opened = open_folder(given, parent);
            if (!opened) return std::unexpected(opened.error());
            folder = std::move(*opened);
        }
        ItemPlace item;
        item.given = given;
        item.folder = folder->resolved;
        item.name = std::move(*name);
        item.folder_fd = folder->fd.get();
        item.folder_dev = folder->dev;
        // AT_SYMLINK_NOFOLLOW: the metadata is that of a link itself, so a link with a missing
        // target can be trashed too.
        if (::fstatat(item.folder_fd, item.name.c_str(), &item.st, AT_SYMLINK_NOFOLLOW) != 0)
            return refused_os(quoted(given) + " cannot be read", errno);
        return item;
    }

    // Moves into `trash`, opened by `open` when not open yet (and again when one of its
    // folders was removed since).
    template <class Open>
    Result<TrashedItem> move_into_cached(const ItemPlace& item, std::optional<OpenTrash>& trash, Open open) {
        // At most two rounds. The second happens only if the first failed and a folder of the
        // cached trash has been removed since; another failure is returned at once.
        for (int attempt = 0;; ++attempt) {
            if (!trash) {
                auto dir = open();
                if (!dir) return std::unexpected(dir.error());
                auto folders = open_trash_folders(std::move(*dir), uid);
                if (!folders) return std::unexpected(folders.error());
                trash = std::move(*folders);
            }
            // Names that share a base after cutting share a counter. The reference stays valid
            // during the call, as `unordered_map` does not move its elements.
            int& first = next_slot[trash->dir.path.native() + '/' + trash_base_name(item.name)];
            auto moved = move_into(item, *trash, first);
            if (moved || attempt > 0 || !trash_removed(*trash)) return moved;
            trash.reset();
        }
    }

    // Chooses the trash for one item. The tests for mount roots and for items in or around a trash
    // come before the step that creates folders, so a refused item leaves nothing behind on disk.
    Result<TrashedItem> move(const fs::path& path) {
        auto item = locate(path);
        if (!item) return std::unexpected(item.error());
        const fs::path item_path = item->path();
        const auto topdir = mount_point_in(mounts(), item_path);
        // A mounted root mostly shows by a device other than its folder's. A bind mount of the
        // same device does not, so the mount table is asked as well.
        if (item->st.st_dev != item->folder_dev || (topdir && fs::path(*topdir) == item_path))
            return refused(quoted(path) + " is the root of a mounted file system");

        if (const auto& home = home_place(); home && home->device == item->st.st_dev) {
            if (path_holds(home->path, item_path)) return refused(quoted(path) + " is already in the trash");
            // Moving a folder into its own subfolder is impossible, so one that contains the home
            // trash is refused with a clear text.
            if (path_holds(item_path, home->path))
                return refused(quoted(path) + " holds the trash " + quoted(home->path));
            auto moved = move_into_cached(*item, home_trash, [&] { return open_home_trash(*home); });
            // On the home trash's device but another mount of it (a bind mount): the rename
            // is refused with EXDEV, and the item's own mount has the trash to use.
            if (moved || moved.error().os_code != EXDEV) return moved;
        }
        if (!topdir) return refused("the mount point of " + quoted(path) + " is not in the mount table");
        const fs::path top(*topdir);
        // The first component below the mount point is enough to tell a trash of that mount: for
        // "/mnt/.Trash-1000/files/a" it is ".Trash-1000".
        const fs::path rel = item_path.lexically_relative(top);
        if (!rel.empty()) {
            const std::string first = rel.begin()->native();
            if (first == ".Trash" || first.starts_with(".Trash-"))
                return refused(quoted(path) + " is already in a trash");
        }
        // One slot per mount point and device; a trash found unusable is looked for again
        // with the next item.
        std::optional<OpenTrash> slot;
        auto cached = std::find_if(mount_trashes.begin(), mount_trashes.end(), [&](const OpenTrash& t) {
            struct stat st {};
            // The device is compared as well as the path, because another file system may have
            // been mounted at the same place since the trash was opened.
            return t.dir.topdir == top && ::fstat(t.dir.fd.get(), &st) == 0 && st.st_dev == item->st.st_dev;
        });
        if (cached != mount_trashes.end()) {
            // Taken out of the list while in use, since `move_into_cached` may empty or replace
            // it. It goes back only if it still holds an open trash.
            slot = std::move(*cached);
            mount_trashes.erase(cached);
        }
        auto moved = move_into_cached(*item, slot, [&] { return open_mount_trash(top, uid, item->st.st_dev); });
        if (slot) mount_trashes.push_back(std::move(*slot));
        return moved;
    }
};

// This and the members below are defined here because `unique_ptr` needs the complete `State` to
// destroy it.
TrashMover::TrashMover() : state_(std::make_unique<State>()) {}
TrashMover::~TrashMover() = default;
TrashMover::TrashMover(TrashMover&&) noexcept = default;
TrashMover& TrashMover::operator=(TrashMover&&) noexcept = default;

Result<TrashedItem> TrashMover::move(const fs::path& path) { return state_->move(path); }

// The records are whole when moved: the info file names each item.
void TrashMover::complete(std::vector<TrashedItem>&) {}

// A mover for a single item; what it cached is dropped on return.
Result<TrashedItem> move_to_trash(const fs::path& path) { return TrashMover().move(path); }

// Puts an item back, doubting the record at each step. The record's paths must fit together, the
// entry must have the recorded identity, and the info file must name the same origin; only then is
// it renamed, without replacing anything. Each way of failing has its own `RestoreFailure`, so the
// caller can tell a taken origin from a vanished item.
[[nodiscard]] std::expected<void, RestoreError> restore_from_trash(const TrashedItem& item) {
    const fs::path location = item.origin_folder / item.display_name;
    auto fail = [&](RestoreFailure kind, std::optional<int> code = std::nullopt) {
        return std::unexpected(RestoreError{kind, location, code, code ? os_error_text(*code) : std::string()});
    };
    const fs::path entry(item.parsing_name);
    // Asked before anything else, because a ".." would let the joined paths lead out of the
    // folders they seem to lie in.
    if (has_dotdot(item.origin_folder) || item.display_name == ".." || has_dotdot(entry))
        return fail(RestoreFailure::DotDot);
    if (!item.origin_folder.is_absolute() || item.display_name.empty() || item.display_name == "." ||
        item.display_name.find('/') != std::string::npos || !entry.is_absolute() ||
        entry.parent_path().filename() != "files")
        return fail(RestoreFailure::InvalidRecord);
    const fs::path trash_dir = entry.parent_path().parent_path();
    // The info path must be the one that belongs to the entry: "/t/files/a.txt.2" goes with
    // "/t/info/a.txt.2.trashinfo". This file is deleted at the end, so an unrelated path must not
    // get through.
    if (item.info_file != trash_dir / "info" / (entry.filename().native() + ".trashinfo"))
        return fail(RestoreFailure::InvalidRecord);

    // `files/N` is still the item the move made: another program may have emptied the
    // trash and reused the name since.
    auto now_there = identity_at(AT_FDCWD, entry.c_str());
    if (!now_there) {
        const int code = now_there.error();
        return fail(code == ENOENT ? RestoreFailure::NotInTrash : RestoreFailure::Failed, code);
    }
    if (now_there->id != item.id || now_there->born_ns != item.born_ns) return fail(RestoreFailure::NotTheItem);

    // Its info file still describes it.
    auto text = read_small_file(item.info_file);
    auto info = text ? parse_trash_info(*text) : std::nullopt;
    if (!info) return fail(RestoreFailure::NotTheItem);
    const fs::path recorded(info->path);
    if (has_dotdot(recorded)) return fail(RestoreFailure::DotDot);
    fs::path origin = recorded;
    if (!recorded.is_absolute()) {
        auto top = topdir_of(trash_dir);
        if (!top) return fail(RestoreFailure::NotTheItem);
        origin = *top / recorded;
    }
    // Both sides are normalized as text, without touching the disk, so a doubled separator or a
    // "." makes no difference. A recorded "docs/a.txt" under "/mnt" must equal "/mnt/docs/a.txt".
    if (origin.lexically_normal() != location.lexically_normal()) return fail(RestoreFailure::NotTheItem);

    struct stat st {};
    // `lstat` also finds a link whose target is missing, which still occupies the name. Should
    // something appear after this test, RENAME_NOREPLACE below still prevents overwriting it.
    if (::lstat(location.c_str(), &st) == 0) return fail(RestoreFailure::OriginTaken);
    if (::renameat2(AT_FDCWD, entry.c_str(), AT_FDCWD, location.c_str(), RENAME_NOREPLACE) != 0) {
        const int code = errno;
        return fail(code == EEXIST || code == ENOTEMPTY ? RestoreFailure::OriginTaken : RestoreFailure::Failed, code);
    }
    ::unlink(item.info_file.c_str());  // the item is back; a leftover info file is harmless
    return {};
}

// Turns "%20" into a space and leaves other characters as they are. A "%" without two hex digits
// after it makes the whole text invalid, so a damaged path is not half decoded.
std::optional<std::string> percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: in "ab%4" the "%" is at 2 and 2 + 2 reaches the
        // size 4, so it is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    return out;
}

// Reads the keys of the `[Trash Info]` group line by line; other groups, comments and unknown keys
// are skipped. The first `Path` and the first `DeletionDate` win. A missing or undecodable path
// gives no result, a missing date an empty string.
std::optional<TrashInfo> parse_trash_info(std::string_view text) {
    bool in_group = false;
    std::optional<std::string> path;
    std::string date;
    bool have_date = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still handled: `end` is `npos`, the line takes the rest
        // and the text becomes empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Each header decides anew, so keys after a different group's header no longer count.
            in_group = line == "[Trash Info]";
            continue;
        }
        if (!in_group) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Path" && !path) {
            path = percent_decode(value);
            if (!path) return std::nullopt;
        } else if (key == "DeletionDate" && !have_date) {
            date = std::string(value);
            have_date = true;
        }
    }
    if (!path) return std::nullopt;
    return TrashInfo{std::move(*path), std::move(date)};
}

// The path must arrive percent-encoded: a raw line break in a file name would end the `Path` line
// early. The date is written in local time.
std::string trash_info_text(std::string_view encoded_path, std::int64_t unix_seconds) {
    return fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", encoded_path, local_date_time(unix_seconds));
}

}  // namespace tf::platform
