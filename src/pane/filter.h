#pragma once
// The typed-text filter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pane/tab.h"

namespace tf {

// The indices of the rows the filter lets through, in listing order: all rows for an
// empty filter; else the parent row and every row whose lower-cased name contains the
// lower-cased filter text.
std::vector<std::size_t> tab_visible_indices(const Tab& tab);

// The same answer kept between frames: recomputed only when the tab's listing
// generation, its row count or the filter text changed. Whoever re-orders `entries`
// outside the listing steps bumps `listing_generation`.
class VisibleIndexCache {
public:
    const std::vector<std::size_t>& get(const Tab& tab);

private:
    bool valid_ = false;
    std::uint64_t generation_ = 0;
    std::size_t rows_ = 0;
    std::string filter_;
    std::vector<std::size_t> indices_;
};

}  // namespace tf
