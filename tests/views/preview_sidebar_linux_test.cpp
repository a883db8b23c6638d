// The hover preview's read of a FIFO, a Linux file kind (mkfifo): it neither blocks nor
// reads (the cases both systems share are in preview_sidebar_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "views/view_preview.h"
#include "views_support.h"

namespace tf::views_test {
namespace {

using preview_seam::HoverText;

class PreviewFifo : public ViewsTest {};

TEST_F(PreviewFifo, NeverBlocksNorReads) {
    const auto fifo = tree() / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(preview_seam::hover_text_preview(fifo).kind, HoverText::Kind::NoPreview);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace tf::views_test
