// Linked into every test program of the Linux build: a change of the batch-rename options
// computes its preview in the frame, as long as a test may take, so tests that look at the
// preview right after see it.
#include <chrono>

#include "dialogs/batch_rename.h"

namespace {

const bool kLongBatchRenamePreview = [] {
    tf::set_batch_rename_preview_budget(std::chrono::seconds(60));
    return true;
}();

}  // namespace
