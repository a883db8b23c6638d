#pragma once
// Archive entry names turned into names below a destination folder, by their text alone
// (the disk is never consulted). Names from other systems carry '/' or '\' separators,
// drive letters, UNC shares and extended-length prefixes; none of them may lead outside
// the destination.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/path_compare.h"

namespace tf {

// A zip entry name as the names below the destination (empty: the destination itself),
// or none when the name is unsafe. '/' and '\' separate (only '\' after a leading
// "\\?\"); a leading drive, UNC share, device or extended-length prefix and a leading
// root are dropped; "." is skipped and ".." takes back the name before it. Unsafe: a NUL,
// a ".." with nothing to take back, a component that begins with a letter and ':'; where
// the destination is on a system of drives, also a component that the system reads as
// something else than a file of its folder or would trim (see drive_system_name_refusal).
std::optional<std::vector<std::string>> resolve_zip_entry_path(std::string_view name,
                                                               PathSyntax syntax = kLocalPathSyntax);

// A 7z entry name as the names below the destination, '\' read as '/', "." skipped; none
// when it escapes: a root, a prefix, a ".." anywhere, a component that begins with a
// letter and ':', or a NUL; on a system of drives also a special name as above.
std::optional<std::vector<std::string>> resolve_7z_entry_path(std::string_view name,
                                                              PathSyntax syntax = kLocalPathSyntax);

// The name a browsed archive shows for a member: the names extraction writes it under,
// joined with '/'. None when extraction refuses the name, or when it names the
// destination itself ("/", "a/..").
std::optional<std::string> zip_index_name(std::string_view stored, PathSyntax syntax = kLocalPathSyntax);
std::optional<std::string> sevenz_index_name(std::string_view stored, PathSyntax syntax = kLocalPathSyntax);

// "Unsafe entry path (ignored)." in the interface language.
std::string unsafe_entry_text();
// The reason of a stored name refused because a system of drives cannot hold one of its
// names (drive_system_name_refusal); none when the name is refused for leading elsewhere
// or not refused at all.
std::optional<std::string> entry_name_refusal(std::string_view stored, PathSyntax syntax = kLocalPathSyntax);
// Why a stored name that the resolvers refuse is not written: entry_name_refusal's reason,
// else unsafe_entry_text().
std::string refused_entry_text(std::string_view stored, PathSyntax syntax = kLocalPathSyntax);

}  // namespace tf
