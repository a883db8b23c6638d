#pragma once
// The cancel and pause checks of remote transfers: one check before every chunk, the
// reader wrapper that makes that check and counts the bytes, and the control of a
// transfer that nothing stops.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "remote/remote_fs.h"
#include "util/error.h"

namespace tf {

// True when the transfer must stop: a cancel arrived or the GUI's end is gone. While the
// job is paused the call waits for the resume, holding the control's mutex; `before_wait`,
// when given, runs as the pause is read, before that wait.
bool transfer_cancel_requested(const SharedJobControl& control, const std::function<void()>& before_wait = {});

// The error text of a read stopped by a cancel.
inline constexpr std::string_view kTransferCancelledText = "transfert annule";

// Reads up to `n` bytes into `buf`: the count, 0 at the end, or an error.
using ByteReadFn = std::function<Result<std::size_t>(void* buf, std::size_t n)>;

// Wraps a reader: every read first asks transfer_cancel_requested (on true it sets
// `cancelled` and fails with "transfert annule"), then reads from `inner` (its errors
// pass unchanged) and adds to `progress` the bytes past the furthest point read so far.
struct CancelReader {
    std::shared_ptr<ProgressCounter> progress;
    SharedJobControl control;
    CancelFlag cancelled;
    ByteReadFn inner;
    // Sets `inner` back to the first byte of its data; empty when it cannot.
    std::function<Result<void>()> restart = {};
    std::uint64_t position = 0;  // bytes read since the first byte
    std::uint64_t counted = 0;   // bytes added to `progress`: the furthest position read

    Result<std::size_t> read(void* buf, std::size_t n);
    // The data from its first byte again (a request sent once more): false when `inner`
    // cannot go back. The bytes read a second time are not counted again.
    bool rewind();
    // Fills the buffer with as many reads as it takes (each with its own cancel check);
    // less than `n` only at the end of the data.
    Result<std::size_t> read_full(void* buf, std::size_t n);
};

// The control of one transfer whose sending side stays open and sends nothing for as long
// as `keep_open` lives: a transfer under it never stops by itself.
struct OpenTransferControl {
    SharedJobControl control;
    std::shared_ptr<void> keep_open;
};
OpenTransferControl open_transfer_control();

}  // namespace tf
