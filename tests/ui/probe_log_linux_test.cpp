// The UI probe's file named as a FIFO without a reader (mkfifo): the error is told once and
// the frames go on, never blocked on the open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "probe_log_fixture.h"

namespace tf::ui {
namespace {

TEST_F(ProbeLog, AFifoWithoutAReaderIsToldOnceAndTheFramesGoOn) {
    const std::filesystem::path fifo = dir_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expect_told_once({"a FIFO without a reader", fifo, "(os error 6)"});
}

}  // namespace
}  // namespace tf::ui
