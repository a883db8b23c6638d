// Linked into every test program of the models and the program: a reload waits for its
// listing worker as long as a test may take, so tests that look at the rows right after see
// them. The tests of the rows that arrive later set a budget of their own.
#include <chrono>

#include "pane/listing.h"

namespace {

const bool kLongListingWait = [] {
    tf::set_listing_wait_budget(std::chrono::seconds(60));
    return true;
}();

}  // namespace
