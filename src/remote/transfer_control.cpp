/*
 * Asks for a cancel before each read of a transfer and keeps the byte count right when data is
 * read twice. The poll runs under the control's mutex, so two readers that share a control take
 * turns.
 */
#include "remote/transfer_control.h"

#include "zembops/job_protocol.h"

namespace tf {

bool transfer_cancel_requested(const SharedJobControl& control, const std::function<void()>& before_wait) {
    if (!control) return true;  // no channel at all counts as a closed one
    std::lock_guard lock(control->mutex);
    return zembops::poll_job_control(control->receiver, before_wait);
}

Result<std::size_t> CancelReader::read(void* buf, std::size_t n) {
    if (transfer_cancel_requested(control)) {
        if (cancelled) cancelled->store(true);
        return std::unexpected(Error{std::string(kTransferCancelledText), std::nullopt});
    }
    auto got = inner(buf, n);
    if (!got) return got;
    position += *got;
    // After a rewind the position lies below the furthest point counted: with 100 counted, reading
    // 0 to 60 again adds nothing, and a read that reaches 130 adds 30.
    if (position > counted) {
        if (progress) progress->fetch_add(position - counted);
        counted = position;
    }
    return got;
}

bool CancelReader::rewind() {
    if (!restart || !restart()) return false;
    position = 0;
    return true;
}

Result<std::size_t> CancelReader::read_full(void* buf, std::size_t n) {
    std::size_t done = 0;
    char* p = static_cast<char*>(buf);
    while (done < n) {
        auto got = read(p + done, n - done);
        if (!got) return got;
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

OpenTransferControl open_transfer_control() {
    auto [tx, rx] = make_channel<zembops::JobControl>();
    OpenTransferControl out;
    out.control = make_shared_job_control(std::move(rx));
    // Dropping this last sender would close the channel, which counts as a cancel.
    out.keep_open = std::make_shared<Sender<zembops::JobControl>>(std::move(tx));
    return out;
}

}  // namespace tf
