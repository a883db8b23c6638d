#pragma once
// Objects lent to one user at a time and kept for the next: a thread that needs one for a
// while (a buffer, a compression stream, a rasteriser's library) takes it from the pool and
// gives it back when done, so the threads of a job or of the program reuse as many objects
// as were ever in use at once, and nothing lives as long as a thread. The pool outlives
// every object it lent; one that may be used until the program ends is never destroyed.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tf {

template <class T>
class LendingPool {
public:
    // An object of the pool for the life of the handle; given back when dropped.
    class Lent {
    public:
        Lent(Lent&& o) noexcept : pool_(o.pool_), item_(std::move(o.item_)) {}
        Lent& operator=(Lent&&) = delete;
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
        ~Lent() {
            if (item_) pool_->give_back(std::move(item_));
        }
        T& operator*() const { return *item_; }
        T* operator->() const { return item_.get(); }

    private:
        friend class LendingPool;
        Lent(LendingPool& pool, std::unique_ptr<T> item) : pool_(&pool), item_(std::move(item)) {}
        LendingPool* pool_;
        std::unique_ptr<T> item_;
    };

    LendingPool() = default;
    LendingPool(const LendingPool&) = delete;
    LendingPool& operator=(const LendingPool&) = delete;

    // The object given back last, else a new one (value-initialised).
    Lent take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<T> item = std::move(free_.back());
                free_.pop_back();
                return Lent(*this, std::move(item));
            }
        }
        return Lent(*this, std::make_unique<T>());
    }

    // The objects given back and not lent again.
    std::size_t kept() {
        std::lock_guard lock(mutex_);
        return free_.size();
    }

private:
    void give_back(std::unique_ptr<T> item) {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(item));
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> free_;
};

}  // namespace tf
