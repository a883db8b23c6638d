/*
 * Drives CancelReader and transfer_cancel_requested with an in-memory byte source. The reader
 * tests make a channel, wrap its receiving end in a shared job control and put a CancelReader over
 * the source; what is sent on the other end takes effect at the next read. That check comes before
 * the source is asked, so the tests compare the result with the progress counter, the cancel flag
 * and the source's call count. The sending end has to stay alive while reads should succeed,
 * because a closed channel counts as a cancel.
 */
#include "remote/transfer_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace tf {
namespace {

namespace ctl = zembops::ctl;
using zembops::JobControl;

// An inner reader over a text that counts its calls.
struct TextSource {
    std::string data;
    std::size_t pos = 0;
    // Atomic because the pause test reads it while another thread may be inside the reader.
    std::atomic<int> calls{0};
    // The returned function points back at this object, which must outlive it and stay in place.
    // At the end of the text it returns 0, and pos never passes data.size(), so the subtraction
    // cannot wrap.
    ByteReadFn fn() {
        return [this](void* buf, std::size_t n) -> Result<std::size_t> {
            ++calls;
            const std::size_t take = std::min(n, data.size() - pos);
            std::memcpy(buf, data.data() + pos, take);
            pos += take;
            return take;
        };
    }
};

// The controls in sent are queued between two reads, then close_sender drops the sender; cancels
// says whether the second read must fail.
struct Case {
    const char* name;
    std::vector<JobControl> sent;
    bool close_sender;
    bool cancels;
};

TEST(TransferControl, CancelReaderAfterEachControl) {
    const Case cases[] = {
        {"nothing sent", {}, false, false},
        {"cancel", {ctl::Cancel{}}, false, true},
        {"sender gone", {}, true, true},
        {"other controls are ignored", {ctl::Skip{}, ctl::Replace{}}, false, false},
        {"pause then resume", {ctl::Pause{}, ctl::Resume{}}, false, false},
        {"cancel while paused", {ctl::Pause{}, ctl::Cancel{}}, false, true},
        {"sender gone while paused", {ctl::Pause{}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [tx, rx] = make_channel<JobControl>();
        // Held in an optional so that reset() can close the channel at a chosen point, before the
        // scope ends.
        std::optional<Sender<JobControl>> sender(std::move(tx));
        // Two full reads take 16384 of the 20000 bytes, so the end of the text never shortens the
        // second one.
        TextSource src{std::string(20000, 'x')};
        auto progress = std::make_shared<ProgressCounter>(0);
        CancelReader reader{progress, make_shared_job_control(std::move(rx)), zembops::make_cancel_flag(), src.fn()};
        char buf[8192];
        auto first = reader.read(buf, sizeof buf);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(*first, 8192u);
        // Everything is queued before the second read starts. A lone Pause would block this single
        // thread for good, so each paused case also has a Resume, a Cancel or a closed channel
        // waiting.
        for (const JobControl& m : c.sent) sender->send(m);
        if (c.close_sender) sender.reset();
        auto second = reader.read(buf, sizeof buf);
        if (c.cancels) {
            ASSERT_FALSE(second.has_value());
            EXPECT_EQ(second.error().text, "transfert annule");
            EXPECT_TRUE(reader.cancelled->load());
            EXPECT_EQ(src.calls.load(), 1);      // the inner reader is not asked again
            EXPECT_EQ(progress->load(), 8192u);  // bytes read before stay counted
        } else {
            ASSERT_TRUE(second.has_value());
            EXPECT_EQ(*second, 8192u);
            EXPECT_FALSE(reader.cancelled->load());
            EXPECT_EQ(progress->load(), 16384u);
        }
    }
}

TEST(TransferControl, ReadFullLoopsWithACheckPerRead) {
    auto [tx, rx] = make_channel<JobControl>();
    TextSource src{std::string(10, 'y')};
    auto progress = std::make_shared<ProgressCounter>(0);
    // The inner reader gives at most 3 bytes a call.
    CancelReader reader{progress, make_shared_job_control(std::move(rx)), zembops::make_cancel_flag(),
                        [&](void* buf, std::size_t n) { return src.fn()(buf, std::min<std::size_t>(n, 3)); }};
    char buf[64];
    // The text is shorter than the buffer, so only a read of 0 bytes ends the loop.
    auto got = reader.read_full(buf, sizeof buf);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 10u);
    EXPECT_EQ(progress->load(), 10u);
    EXPECT_EQ(src.calls.load(), 5);  // 3 + 3 + 3 + 1 + the end
}

TEST(TransferControl, InnerErrorsPassUnchanged) {
    auto [tx, rx] = make_channel<JobControl>();
    CancelReader reader{std::make_shared<ProgressCounter>(0), make_shared_job_control(std::move(rx)),
                        zembops::make_cancel_flag(),
                        [](void*, std::size_t) -> Result<std::size_t> { return std::unexpected(os_error(EIO)); }};
    char buf[16];
    auto got = reader.read(buf, sizeof buf);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text, os_error_text(EIO));
    // An unset flag is what tells a failed read from a cancelled one.
    EXPECT_FALSE(reader.cancelled->load());
}

TEST(TransferControl, PauseHoldsTheReadUntilResume) {
    auto [tx, rx] = make_channel<JobControl>();
    TextSource src{std::string(100, 'z')};
    auto control = make_shared_job_control(std::move(rx));
    CancelReader reader{std::make_shared<ProgressCounter>(0), control, zembops::make_cancel_flag(), src.fn()};
    tx.send(ctl::Pause{});
    std::atomic<bool> done{false};
    // Needs no atomic: the main thread looks at it only after join().
    Result<std::size_t> result = 0;
    std::thread t([&] {
        char buf[50];
        result = reader.read(buf, sizeof buf);
        done = true;
    });
    // Wait until the reader holds the control (it keeps it while paused).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A failed try_lock means the reader has taken the control. A successful one must be undone at
    // once, or the reader could not get in.
    while (std::chrono::steady_clock::now() < limit) {
        if (!control->mutex.try_lock()) break;
        control->mutex.unlock();
        std::this_thread::yield();
    }
    EXPECT_EQ(src.calls.load(), 0);
    EXPECT_FALSE(done.load());
    tx.send(ctl::Resume{});
    t.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 50u);
    EXPECT_EQ(src.calls.load(), 1);
}

TEST(TransferControl, OpenTransferControlNeverStopsUntilDropped) {
    OpenTransferControl open = open_transfer_control();
    ASSERT_TRUE(open.control);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(transfer_cancel_requested(open.control));
    // Dropping keep_open closes the channel, so the same control now reports a cancel.
    open.keep_open.reset();
    EXPECT_TRUE(transfer_cancel_requested(open.control));
}

// A transfer meant to run without commands therefore needs open_transfer_control(), not a null
// control.
TEST(TransferControl, NoControlCountsAsClosed) { EXPECT_TRUE(transfer_cancel_requested(nullptr)); }

}  // namespace
}  // namespace tf
