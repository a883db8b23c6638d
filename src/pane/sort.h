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
#include "pane/listing_rows.h"
#include "pane/types.h"

namespace tf {

// The size to use for a folder row under the Size column; an empty function knows none.
using FolderSizeLookup = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// Natural order of two names (valid UTF-8): white space skipped, ASCII digit runs compared
// as numbers (digit by digit when either starts with '0'), other characters by code point
// after full lower-casing.
std::weak_ordering natural_compare(std::string_view a, std::string_view b);

// Appends the sort key of a name to `out`: two keys compare by their bytes (a proper
// prefix first) exactly as natural_compare compares the two names. White space is left
// out, characters are lower-cased and written as UTF-8, and each ASCII digit run becomes
// one unit whose first byte is '0' or '1', so a run still sorts among the characters as a
// digit does: a run starting with '0' is its digits then a 0 byte (digit by digit, shorter
// first), any other run is '1', its length, then its digits (by value, of any length).
void append_natural_key(std::string_view name, std::string& out);
std::string natural_key(std::string_view name);

// True when a sorts before b: the "is less" predicate of a stable sort.
bool entry_compare(const FileEntry& a, const FileEntry& b, bool folders_first, SortColumn column, SortOrder order,
                   const FolderSizeLookup& folder_size);

// Stable sort by entry_compare with folders first and no folder sizes, as the listing
// steps install a listing. Each row's key is built once (natural_key for names, the
// extension's bytes before it for extensions, the number for sizes and times) and the
// keys are compared, so a sort costs n log n byte comparisons and n key builds.
void sort_entries(std::vector<FileEntry>& rows, SortColumn column, SortOrder order);
// The same for a listing: its records are put in that order.
void sort_entries(Listing& rows, SortColumn column, SortOrder order);

}  // namespace tf
