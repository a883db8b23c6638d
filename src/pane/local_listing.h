#pragma once
// Local folder listing. Callable from any thread: it touches nothing but
// its arguments and the file system.
#include <filesystem>
#include <string>
#include <vector>

#include "pane/listing_rows.h"
#include "pane/types.h"
#include "util/channel.h"
#include "util/error.h"

namespace tf {

// The folder's rows in the order the file system enumerates them, unsorted and without
// the parent row; or the error that prevented opening the folder (a missing folder and a
// file are errors; a missing folder's text is text_folder_gone(), with the system's code).
// A virtual path (\REMOTE..., \ARCHIVE...) never reaches the file system: it fails as
// the system's "no such file".
Result<Listing> list_local_folder(const std::filesystem::path& folder, bool show_hidden);

// "This folder no longer exists" / "Ce dossier n'existe plus": a folder listed is not
// there (removed since it was shown, or its file system unmounted).
std::string text_folder_gone();

// The one message of a background listing.
using ListingResult = Result<Listing>;

// Body of a background listing thread: lists the folder and sends the result once (a
// receiver that is gone drops it).
void listing_thread(Sender<ListingResult> sender, std::filesystem::path folder, bool show_hidden);

// A listing sorted where it was made, with the column and order it was sorted by.
struct SortedListing {
    ListingResult rows;
    SortColumn column = SortColumn::Name;
    SortOrder order = SortOrder::Asc;
};

// Body of a listing worker: lists the folder, sorts the rows (sort_entries), sends the
// result once and asks the GUI for a frame.
void sorted_listing_thread(Sender<SortedListing> sender, std::filesystem::path folder, bool show_hidden,
                           SortColumn column, SortOrder order);

}  // namespace tf
