#pragma once
// How the Linux build finds the icon of a kind of file: the name's MIME type from the
// shared-mime-info globs, the icon names of that type, and the first of them found as a PNG
// in the icon themes Adwaita, then hicolor; a folder is "folder" (else "inode-directory").
//
// Where the data is looked for, as the XDG base-directory rules say: $XDG_DATA_HOME (else
// ~/.local/share), then each folder of $XDG_DATA_DIRS (else /usr/local/share:/usr/share);
// MIME data under <dir>/mime, icon themes under <dir>/icons. The databases are read once per
// distinct value of those variables (tests point them at fixtures).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf::platform {

// The PNG file of the icon for a made-up name ("dossier" with is_dir, "fichier.pdf", ...),
// at 16 pixels (small) or 48 (large), else the nearest size.
std::optional<std::filesystem::path> shell_icon_file(std::string_view name, bool is_dir, bool large);

// The steps, for tests.
// The MIME type of a file name by the globs (weight first, then the longest pattern; case
// ignored unless a glob is marked case-sensitive); none when no glob matches.
std::optional<std::string> mime_type_for_name(std::string_view name);
// The icon names tried for a MIME type: the icon of the type ("icons" file, else "a/b"
// as "a-b"), its generic icon ("generic-icons" file, else "a-x-generic"), "text-x-generic".
std::vector<std::string> icon_names_for_mime(const std::optional<std::string>& mime);
// The PNG of the first of the names found in the themes (each name in Adwaita, then in
// hicolor): in a folder of that pixel size, else of the nearest size.
std::optional<std::filesystem::path> find_theme_icon(const std::vector<std::string>& names, int size_px);

}  // namespace tf::platform
