#include "search/search_worker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/dir_walk.h"
#include "platform/thread.h"
#include "search/content_scan.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"
#include "util/text_case.h"
#include "util/utf8.h"

namespace tf {
namespace {

// The characters of a lower-cased UTF-8 text (bad byte sequences read as U+FFFD first).
std::u32string lower_chars(std::string_view bytes) {
    const std::string lowered = to_lower_full(is_valid_utf8(bytes) ? std::string(bytes) : lossy_utf8(bytes));
    std::u32string out;
    out.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) out.push_back(decode_utf8_at(lowered, i));
    return out;
}

// One file of a content search with what its test found, kept in walk order until its
// results have gone out.
struct FileTask {
    std::string path;
    FileScan scan = FileScan::NotText;
    bool failed = false;  // the test threw: the search ends there, as on its own thread
    bool done = false;
    std::vector<SearchHit> hits;
};

// How many files may be read ahead of the oldest one whose results have not gone out.
constexpr std::size_t kReadAhead = 1024;
// Idle workers are woken once this many files wait for one (or when the walk waits or
// ends), and a worker takes up to this many at a time: one wake-up and two locks for a
// run of small files rather than for each.
constexpr std::size_t kHandOut = 16;

// The worker threads of a content search. The walk adds each file in walk order; any
// worker reads and tests it; the results leave in the order the files were added, each
// file's once every file before it has gone out, so the messages are the same as when
// one thread reads every file.
class ScanPool {
public:
    ScanPool(const SearchRequest& request, std::size_t workers, const std::atomic<bool>& cancel)
        : cancel_(cancel), threads_wanted_(workers) {
        for (std::size_t i = 0; i < workers; ++i) {
            auto t = platform::ScopedThread::start([this, &request] { work(request); });
            if (t) threads_.push_back(std::move(*t));
        }
    }
    ~ScanPool() { stop(); }
    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    std::size_t size() const { return threads_.size(); }

    // Queues a file, first handing every finished file at the head to `emit` (in order),
    // and waiting while kReadAhead files are queued. False once `emit` said to stop.
    template <class Emit>
    bool add(std::string path, Emit&& emit) {
        std::unique_lock lock(mutex_);
        if (!emit_ready(lock, emit)) return false;
        while (queue_.size() >= kReadAhead) {
            if (!wait_for_head(lock, emit)) return false;
        }
        queue_.push_back(FileTask{std::move(path)});
        if (idle_ > 0 && waiting() >= kHandOut) work_ready_.notify_one();
        return true;
    }

    // Waits for every queued file and hands each to `emit` in order, until `emit` says to stop.
    template <class Emit>
    void finish(Emit&& emit) {
        std::unique_lock lock(mutex_);
        while (!queue_.empty())
            if (!wait_for_head(lock, emit)) return;
    }

    // The workers take no more files and are joined; the one reading a file stops at its
    // next block when the search was cancelled.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        work_ready_.notify_all();
        threads_.clear();
    }

private:
    // Files queued that no worker has taken yet.
    std::size_t waiting() const { return static_cast<std::size_t>(first_ + queue_.size() - next_); }

    // Waits until the oldest file is done (every idle worker woken first, since fewer than
    // kHandOut files may be waiting), then hands the finished ones to `emit`.
    template <class Emit>
    bool wait_for_head(std::unique_lock<std::mutex>& lock, Emit& emit) {
        if (idle_ > 0 && waiting() > 0) work_ready_.notify_all();
        head_waiter_ = true;
        head_done_.wait(lock, [&] { return queue_.front().done; });
        head_waiter_ = false;
        return emit_ready(lock, emit);
    }

    template <class Emit>
    bool emit_ready(std::unique_lock<std::mutex>& lock, Emit& emit) {
        while (!queue_.empty() && queue_.front().done) {
            FileTask t = std::move(queue_.front());
            queue_.pop_front();
            ++first_;
            lock.unlock();
            const bool go = emit(t);
            lock.lock();
            if (!go) return false;
        }
        return true;
    }

    void work(const SearchRequest& request) {
        ContentTest test(request);
        std::vector<char> buffer;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            work_ready_.wait(lock, [&] { return closing_ || waiting() > 0; });
            --idle_;
            if (closing_) return;
            // A share of what waits, so that the other workers get files too.
            const std::size_t take = std::clamp<std::size_t>(waiting() / (threads_wanted_ + 1), 1, kHandOut);
            const std::uint64_t seq = next_;
            next_ += take;
            // A queued task stays where it is (the queue only grows at its back) until it is
            // done and taken from the front.
            std::vector<FileTask*> mine;
            for (std::size_t k = 0; k < take; ++k) mine.push_back(&queue_[seq + k - first_]);
            if (waiting() > 0 && idle_ > 0) work_ready_.notify_one();
            lock.unlock();
            for (FileTask* t : mine) {
                try {
                    t->scan = scan_file(t->path, test, cancel_, buffer, t->hits);
                } catch (const std::exception&) {
                    t->failed = true;
                }
            }
            lock.lock();
            for (FileTask* t : mine) t->done = true;
            if (seq == first_ && head_waiter_) head_done_.notify_one();
        }
    }

    const std::atomic<bool>& cancel_;
    std::mutex mutex_;
    std::condition_variable work_ready_, head_done_;
    std::deque<FileTask> queue_;  // the files not gone out yet, in walk order
    std::uint64_t first_ = 0;     // the sequence number of queue_.front()
    std::uint64_t next_ = 0;      // the sequence number of the next file a worker takes
    std::size_t idle_ = 0;        // workers waiting for a file
    bool head_waiter_ = false;
    bool closing_ = false;
    std::size_t threads_wanted_;
    std::vector<platform::ScopedThread> threads_;
};

// The threads that read files for this request: 1 means the search's own thread.
std::size_t reader_count(const SearchRequest& r) {
    if (r.workers != 0) return r.workers;
    return std::min(platform::processor_count(), kSearchMaxWorkers);
}
}  // namespace

bool mask_match(std::u32string_view p, std::u32string_view s) {
    std::size_t i = 0, j = 0;
    std::size_t star = std::u32string_view::npos, star_i = 0;
    while (i < s.size()) {
        if (j < p.size() && p[j] == U'*') {
            star = j++;
            star_i = i;
        } else if (j < p.size() && (p[j] == U'?' || p[j] == s[i])) {
            ++i;
            ++j;
        } else if (star != std::u32string_view::npos) {
            // The last '*' takes one more character and the rest of the mask tries again.
            j = star + 1;
            i = ++star_i;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == U'*') ++j;
    return j == p.size();
}

bool name_matches_mask(std::string_view mask, std::string_view name) {
    return mask_match(lower_chars(mask), lower_chars(name));
}

void search_thread(SearchRequest request) {
    std::uint64_t scanned = 0, found = 0;
    const std::atomic<bool>& cancel = *request.cancel;
    const Sender<SearchMessage>& out = request.sender;
    try {
        ContentTest test(request);
        const bool with_mask = request.mask && !request.mask->empty();
        const std::u32string mask = with_mask ? lower_chars(*request.mask) : std::u32string();
        bool stop = false;

        // A file's turn, in walk order: the count, then its results. False: the search ends.
        auto emit = [&](FileTask& t) -> bool {
            ++scanned;
            if (scanned % kSearchProgressEvery == 0) out.send(search_msg::Progress{scanned});
            if (t.failed) throw std::runtime_error("content test failed");
            if (t.scan == FileScan::Cancelled) return false;
            if (t.scan != FileScan::Text) return true;
            for (SearchHit& h : t.hits) {
                out.send(search_msg::Hit{std::move(h)});
                ++found;
                if (cancel.load(std::memory_order_relaxed)) return false;
            }
            return true;
        };

        std::optional<ScanPool> pool;
        if (test.active() && reader_count(request) > 1) {
            pool.emplace(request, reader_count(request), cancel);
            if (pool->size() == 0) pool.reset();  // no thread could be made: this one reads
        }
        FileTask inline_task;
        std::vector<char> buffer;

        platform::WalkVisitor visitor;
        visitor.entry = [&](const platform::WalkEntry& e) {
            if (stop || cancel.load(std::memory_order_relaxed)) {
                stop = true;
                return;
            }
            if (e.depth == 0 || e.kind != platform::WalkKind::File) return;
            if (with_mask && !mask_match(mask, lower_chars(e.name))) return;
            if (!test.active()) {
                ++scanned;
                if (scanned % kSearchProgressEvery == 0) out.send(search_msg::Progress{scanned});
                out.send(search_msg::Hit{SearchHit{platform::walked_path(e.path), std::nullopt, std::nullopt}});
                ++found;
                return;
            }
            if (pool) {
                if (!pool->add(std::string(e.path), emit)) stop = true;
                return;
            }
            // On this thread the file is opened by its name in the folder the walk holds open.
            inline_task.hits.clear();
            auto file = platform::open_walked_file(e);
            inline_task.scan =
                file ? scan_file(std::move(*file), e.path, test, cancel, buffer, inline_task.hits) : FileScan::NotText;
            if (!emit(inline_task)) stop = true;
        };
        platform::walk_dir(request.root, {.with_status = false, .one_device = true, .cancel = &cancel}, visitor);
        if (pool && !stop && !cancel.load(std::memory_order_relaxed)) pool->finish(emit);
    } catch (const std::exception&) {
        // The counts so far end the search below, as a finished one would.
    }
    out.send(search_msg::Done{scanned, found});
}

}  // namespace tf
