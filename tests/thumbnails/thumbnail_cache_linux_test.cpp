// The thumbnail cache's loaders on real threads with a FIFO among the files: a FIFO
// exists only on the Linux file systems.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "thumbnails/thumbnail_cache_fixture.h"

namespace tf {
namespace {

using test::ThumbnailCacheTest;

TEST_F(ThumbnailCacheTest, RealThreadsDeliverEvenForAFifo) {
    const auto fifo = dir_ / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expect_real_threads_deliver(fifo);
}

}  // namespace
}  // namespace tf
