// Linked into every test program: a reload waits for its listing worker as long as a test
// may take, so tests that look at the rows right after a reload see them. The tests of the
// listing that arrives later set a budget of their own (tests/support/listing_wait.h).
#include <chrono>

#include "pane/listing.h"

namespace {

const bool kLongListingWait = [] {
    tf::set_listing_wait_budget(std::chrono::seconds(60));
    return true;
}();

}  // namespace
