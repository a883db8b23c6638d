#pragma once
// How often this process listed the whole Recycle Bin (moves and restores together): the
// cost a job of many items must pay once, not once per item.
#include <cstdint>

namespace tf::platform::win {

std::uint64_t recycle_bin_listings();

}  // namespace tf::platform::win
