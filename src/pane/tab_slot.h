#pragma once
// A slot of a tab for state whose type belongs to another subsystem (the remote part, the
// archive part): owned by the tab like an optional value, its type complete only where
// that subsystem's header is included. A type with a static `tab_location()` tells the
// tab what it shows (pane/tab_location.h); the pane model reaches it only through that.
#include <utility>

namespace tf {

class TabLocation;

template <class T>
class TabSlot {
public:
    TabSlot() = default;
    TabSlot(TabSlot&& other) noexcept { take(other); }
    TabSlot& operator=(TabSlot&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    TabSlot(const TabSlot&) = delete;
    TabSlot& operator=(const TabSlot&) = delete;
    ~TabSlot() { reset(); }

    // The part made of `value` (where T is complete).
    TabSlot& operator=(T value) {
        T* fresh = new T(std::move(value));
        reset();
        value_ = fresh;
        drop_ = [](T* p) { delete p; };
        if constexpr (requires { T::tab_location(); }) location_ = &T::tab_location();
        return *this;
    }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return value_ != nullptr; }
    T* operator->() { return value_; }
    const T* operator->() const { return value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }

    void reset() {
        if (!value_) return;
        drop_(std::exchange(value_, nullptr));
        location_ = nullptr;
    }

    // What the part shows; null when absent or when its type shows nothing of its own.
    const TabLocation* location() const { return location_; }

private:
    void take(TabSlot& other) {
        value_ = std::exchange(other.value_, nullptr);
        drop_ = other.drop_;
        location_ = std::exchange(other.location_, nullptr);
    }

    T* value_ = nullptr;
    void (*drop_)(T*) = nullptr;
    const TabLocation* location_ = nullptr;
};

}  // namespace tf
