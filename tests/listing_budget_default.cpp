// Linked into every test program: a reload waits for its listing worker, and a change of
// the batch-rename options computes its preview in the frame, as long as a test may take,
// so tests that look at the rows right after see them. The tests of the rows that arrive
// later set a budget of their own.
#include <chrono>

#include "dialogs/batch_rename.h"
#include "pane/listing.h"

namespace {

const bool kLongListingWait = [] {
    tf::set_listing_wait_budget(std::chrono::seconds(60));
    tf::set_batch_rename_preview_budget(std::chrono::seconds(60));
    return true;
}();

}  // namespace
