/*
 * Hands folder watch and unwatch calls to a worker thread through a queue, so the caller need not
 * wait for them, and brings the outcome of each watch back through a second queue. Requests take
 * rising numbers, and an answer repeats its request's number so the two can be matched. With no
 * worker, or when the queue refuses a request, the call is made at once on the calling thread,
 * with the same answer and count.
 */
#include "app/dir_watch_requests.h"

#include <exception>

namespace tf {

DirWatchRequests::DirWatchRequests(std::unique_ptr<platform::DirWatcher> watcher) : watcher_(std::move(watcher)) {
    auto [answers_tx, answers_rx] = make_channel<WatchAnswer>();
    answers_tx_ = std::move(answers_tx);
    answers_ = std::move(answers_rx);
    auto [tx, rx] = make_channel<Request>();
    auto worker = platform::ScopedThread::start([this, rx = std::make_shared<Receiver<Request>>(std::move(rx))] {
        Request r;
        while (rx->recv(r) == RecvStatus::Value) carry_out(r);
    });
    // No thread: each call is made where it is asked for.
    if (worker) {
        worker_ = std::move(*worker);
        requests_ = std::move(tx);
    }
}

DirWatchRequests::~DirWatchRequests() {
    requests_.reset();  // the worker ends once it has seen the queue closed
    worker_.reset();
}

void DirWatchRequests::carry_out(const Request& r) {
    bool granted = false;
    try {
        if (r.watch) granted = watcher_->watch(r.folder).has_value();
        else watcher_->unwatch(r.folder);
    } catch (const std::exception&) {
        granted = false;  // a watch that could not be asked for is refused
    }
    if (r.watch) answers_tx_.send(WatchAnswer{r.folder, r.number, granted});
    carried_out_.fetch_add(1);
}

std::uint64_t DirWatchRequests::watch(const std::filesystem::path& folder) {
    const Request r{folder, ++made_, true};
    if (!requests_ || !requests_->send(r)) carry_out(r);
    return r.number;
}

void DirWatchRequests::unwatch(const std::filesystem::path& folder) {
    const Request r{folder, ++made_, false};
    if (!requests_ || !requests_->send(r)) carry_out(r);
}

std::vector<WatchAnswer> DirWatchRequests::take_answers() {
    std::vector<WatchAnswer> out;
    WatchAnswer a;
    while (answers_.try_recv(a) == RecvStatus::Value) out.push_back(std::move(a));
    return out;
}

// carried_out_ rises only after the answer is sent, so once this is true the answers are ready for
// take_answers().
bool DirWatchRequests::idle() const { return carried_out_.load() == made_; }

}  // namespace tf
