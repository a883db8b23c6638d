#pragma once
// The failure hooks installed by set_dir_listing_faults, shared by every system's listing
// and recursive walk. Null when none are installed (the usual case, one atomic load).
#include <memory>

#include "platform/dir_listing.h"

namespace tf::platform {

std::shared_ptr<const DirListingFaults> current_dir_listing_faults();

}  // namespace tf::platform
