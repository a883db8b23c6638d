#pragma once
// The one ordering rule of the panes.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "pane/file_entry.h"
#include "pane/types.h"

namespace tf {

// The size to use for a folder row under the Size column; an empty function knows none.
using FolderSizeLookup = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// Natural order of two names (valid UTF-8): white space skipped, ASCII digit runs compared
// as numbers (digit by digit when either starts with '0'), other characters by code point
// after full lower-casing.
std::weak_ordering natural_compare(std::string_view a, std::string_view b);

// True when a sorts before b: the "is less" predicate of a stable sort.
bool entry_compare(const FileEntry& a, const FileEntry& b, bool folders_first, SortColumn column,
                   SortOrder order, const FolderSizeLookup& folder_size);

// Stable sort by entry_compare with folders first and no folder sizes, as the listing
// steps install a listing.
void sort_entries(std::vector<FileEntry>& rows, SortColumn column, SortOrder order);

}  // namespace tf
