#pragma once
// The one channel type between threads: unbounded, keeps order, tells an empty
// channel from a closed one (every sender gone, or the receiver gone).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tf {

enum class RecvStatus { Value, Empty, Closed };

namespace detail {
template <class T>
struct ChannelCore {
    std::mutex mutex;
    std::condition_variable ready;  // signalled on each send and when the last sender goes
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    Sender(const Sender& other) : Sender(other.core_) {}
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() {
        if (core_) {
            bool last = false;
            {
                std::lock_guard lock(core_->mutex);
                last = --core_->senders == 0;
            }
            if (last) core_->ready.notify_all();
        }
    }
    // False when the receiver is gone; the value is dropped.
    bool send(T value) const {
        if (!core_) return false;
        std::lock_guard lock(core_->mutex);
        if (!core_->receiver_alive) return false;
        core_->queue.push_back(std::move(value));
        core_->ready.notify_one();
        return true;
    }
    explicit operator bool() const { return core_ != nullptr; }

private:
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        release();
        core_ = std::move(other.core_);
        return *this;
    }
    ~Receiver() { release(); }

    // Never blocks. Value: `out` holds the next message. Empty: senders remain.
    // Closed: nothing queued and no sender left.
    RecvStatus try_recv(T& out) {
        if (!core_) return RecvStatus::Closed;
        std::lock_guard lock(core_->mutex);
        if (!core_->queue.empty()) {
            out = std::move(core_->queue.front());
            core_->queue.pop_front();
            return RecvStatus::Value;
        }
        return core_->senders > 0 ? RecvStatus::Empty : RecvStatus::Closed;
    }
    std::optional<T> try_recv() {
        T v{};
        if (try_recv(v) == RecvStatus::Value) return v;
        return std::nullopt;
    }
    // Blocks until a value arrives (Value) or the channel is closed (Closed). Only for
    // worker threads: the GUI thread never waits.
    RecvStatus recv(T& out) {
        if (!core_) return RecvStatus::Closed;
        std::unique_lock lock(core_->mutex);
        core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
        if (core_->queue.empty()) return RecvStatus::Closed;
        out = std::move(core_->queue.front());
        core_->queue.pop_front();
        return RecvStatus::Value;
    }
    // As recv, but gives up after `timeout` with Empty.
    template <class Rep, class Period>
    RecvStatus recv_for(T& out, std::chrono::duration<Rep, Period> timeout) {
        if (!core_) return RecvStatus::Closed;
        std::unique_lock lock(core_->mutex);
        if (!core_->ready.wait_for(lock, timeout, [&] { return !core_->queue.empty() || core_->senders == 0; }))
            return RecvStatus::Empty;
        if (core_->queue.empty()) return RecvStatus::Closed;
        out = std::move(core_->queue.front());
        core_->queue.pop_front();
        return RecvStatus::Value;
    }
    explicit operator bool() const { return core_ != nullptr; }

private:
    void release() {
        if (core_) {
            std::lock_guard lock(core_->mutex);
            core_->receiver_alive = false;
            core_->queue.clear();
        }
        core_.reset();
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace tf
