#pragma once
// Local folder listing. Callable from any thread: it touches nothing but
// its arguments and the file system.
#include <filesystem>
#include <vector>

#include "pane/file_entry.h"
#include "util/channel.h"
#include "util/error.h"

namespace tf {

// The folder's rows in the order the file system enumerates them, unsorted and without
// the parent row; or the error that prevented opening the folder (a missing folder and a
// file are errors). A virtual path (\REMOTE..., \ARCHIVE...) never reaches the file
// system: it fails as a missing folder.
Result<std::vector<FileEntry>> list_local_folder(const std::filesystem::path& folder, bool show_hidden);

// The one message of a background listing.
using ListingResult = Result<std::vector<FileEntry>>;

// Body of a background listing thread: lists the folder and sends the result once (a
// receiver that is gone drops it).
void listing_thread(Sender<ListingResult> sender, std::filesystem::path folder, bool show_hidden);

}  // namespace tf
