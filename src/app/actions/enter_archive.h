#pragma once
// Entering a zip or 7z file: the tab moves at once to a new virtual root with no rows while
// a worker reads the archive's index; the logic step installs the index when it arrives,
// or puts the tab back where it was and shows the alert when it cannot be read.
#include <filesystem>

#include "pane/types.h"

namespace tf {

struct App;

// Only for a local active tab of the side and a path of archive kind: takes the next
// number of `archive_browse_counter` (also when reading then fails) and starts entering;
// answers true. A part of a multi-volume set ("name.7z.001", "name.z01") alerts that such
// sets are not supported and answers true, the tab unchanged. Otherwise false, nothing
// shown, nothing changed.
bool enter_archive(App& app, PaneSide side, const std::filesystem::path& archive);

// The logic step's intake: every tab of both panes whose index arrived.
void take_archive_indexes(App& app);

}  // namespace tf
