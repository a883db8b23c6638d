#pragma once
// A growing array of plain values (trivially copyable) for the large buffers of a listing.
// Small contents stay on the heap; from kPagedFrom bytes on, the storage is whole pages of
// its own (platform/page_memory.h): growing remaps them instead of copying into a new block
// twice the size, room reserved but never written costs no resident memory, and freeing
// gives the pages back to the system at once, whichever thread does it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/page_memory.h"

namespace tf {

template <class T>
class PodBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    static constexpr std::size_t kPagedFrom = std::size_t{64} << 10;

    PodBuffer() = default;
    PodBuffer(const PodBuffer& o) { append(o.data_, o.size_); }
    PodBuffer(PodBuffer&& o) noexcept { swap(o); }
    PodBuffer& operator=(const PodBuffer& o) {
        if (this != &o) {
            PodBuffer copy(o);
            swap(copy);
        }
        return *this;
    }
    PodBuffer& operator=(PodBuffer&& o) noexcept {
        PodBuffer gone(std::move(o));
        swap(gone);
        return *this;
    }
    ~PodBuffer() { release(data_, cap_, paged_); }

    void swap(PodBuffer& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
        std::swap(paged_, o.paged_);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return cap_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void clear() { size_ = 0; }

    // Room for `n` values in all.
    void reserve(std::size_t n) {
        if (n > cap_) set_capacity(n);
    }
    // `n` values; new ones are zero bytes.
    void resize(std::size_t n) {
        reserve(n);
        if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
        size_ = n;
    }
    void push_back(const T& v) {
        if (size_ == cap_) grow(size_ + 1);
        std::memcpy(static_cast<void*>(data_ + size_), &v, sizeof(T));
        ++size_;
    }
    void append(const T* p, std::size_t n) {
        if (n == 0) return;
        if (size_ + n > cap_) grow(size_ + n);
        std::memcpy(static_cast<void*>(data_ + size_), p, n * sizeof(T));
        size_ += n;
    }
    // Puts `v` before every value.
    void push_front(const T& v) {
        if (size_ == cap_) grow(size_ + 1);
        std::memmove(static_cast<void*>(data_ + 1), data_, size_ * sizeof(T));
        std::memcpy(static_cast<void*>(data_), &v, sizeof(T));
        ++size_;
    }

    // Gives back the room beyond the values held (for paged storage, beyond their last page).
    void shrink_to_fit() {
        if (cap_ > size_) set_capacity(size_);
    }

    // Bytes of storage held: the heap block, or the pages written.
    std::size_t storage_bytes() const { return paged_ ? page_round(size_ * sizeof(T)) : cap_ * sizeof(T); }

private:
    static std::size_t page_round(std::size_t bytes) {
        const std::size_t page = platform::page_bytes();
        return (bytes + page - 1) / page * page;
    }

    static void release(T* p, std::size_t cap, bool paged) {
        if (p == nullptr) return;
        if (paged) platform::unmap_pages(p, page_round(cap * sizeof(T)));
        else std::free(p);
    }

    void grow(std::size_t need) {
        std::size_t n = cap_ < 8 ? 8 : cap_ * 2;
        if (n < need) n = need;
        set_capacity(n);
    }

    // Storage for exactly `n` values (paged storage: the pages they need), content kept.
    void set_capacity(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (n == 0) {
            release(data_, cap_, paged_);
            data_ = nullptr;
            cap_ = 0;
            paged_ = false;
            return;
        }
        if (bytes < kPagedFrom) {
            void* p = nullptr;
            if (paged_) {
                p = std::malloc(bytes);
                if (p == nullptr) throw std::bad_alloc();
                std::memcpy(p, data_, size_ * sizeof(T));
                release(data_, cap_, true);
            } else {
                p = std::realloc(data_, bytes);
                if (p == nullptr) throw std::bad_alloc();
            }
            data_ = static_cast<T*>(p);
            cap_ = n;
            paged_ = false;
            return;
        }
        const std::size_t mapped = page_round(bytes);
        void* p = nullptr;
        if (paged_) {
            p = platform::remap_pages(data_, page_round(cap_ * sizeof(T)), mapped);
            if (p == nullptr) throw std::bad_alloc();
        } else {
            p = platform::map_pages(mapped);
            if (p == nullptr) throw std::bad_alloc();
            if (size_ > 0) std::memcpy(p, data_, size_ * sizeof(T));
            std::free(data_);
        }
        data_ = static_cast<T*>(p);
        cap_ = mapped / sizeof(T);
        paged_ = true;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    bool paged_ = false;
};

}  // namespace tf
