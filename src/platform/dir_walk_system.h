#pragma once
// What each system gives the walk of dir_walk.cpp: the folders it holds open, one inside
// the other from the root down to the innermost, the names read from the innermost one
// and the status of an entry. The walk itself (its order, the leaf rule, the cancel, the
// failure hooks, the paths it reports) is the same everywhere.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dir_walk.h"
#include "util/error.h"

namespace tf::platform {

class WalkFolders {
public:
    // The walk of `root`; nothing is opened yet.
    explicit WalkFolders(const std::filesystem::path& root);
    ~WalkFolders();  // closes every folder still open
    WalkFolders(const WalkFolders&) = delete;
    WalkFolders& operator=(const WalkFolders&) = delete;

    // The root as the walk reports it, in UTF-8, without the separators that end it (those
    // of a root of its own, "/" or "C:\", kept).
    const std::string& root_text() const;
    // The status of the root (links followed) into `e`'s kind, size, time and identity.
    std::optional<Error> root_status(WalkEntry& e);

    // Opens the folder that is the entry read last (the root while none is open) and makes
    // it the innermost. `path` is the walk's path of it, its name at `name_offset`.
    std::optional<Error> open(const std::string& path, std::size_t name_offset);
    // Closes the innermost folder.
    void close();

    enum class Next : std::uint8_t { Name, End, Failed };
    struct Name {
        std::string_view name;    // valid until the next read
        bool kind_known = false;  // the folder's record gave the kind
        WalkKind kind = WalkKind::File;
    };
    // The next name of the innermost folder, "." and ".." included; `error` when Failed.
    Next read(Name& name, Error& error);
    // The status of the entry read last, a link not followed, into `e` as root_status
    // does. `path` is the walk's path of it, its name at `name_offset`.
    std::optional<Error> status(const std::string& path, std::size_t name_offset, WalkEntry& e);
    // Opens the entry read last, a file named `name` whose walk's path is `path`, as
    // open_listed_regular_file opens a path.
    Result<ListedFile> open_file(std::string_view path, std::string_view name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tf::platform
