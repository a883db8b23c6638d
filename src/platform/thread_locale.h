#pragma once
// A UTF-8 character locale for the calling thread only, while the object lives: libraries
// that convert names through the current locale (wide and multibyte texts) then read and
// give UTF-8, whatever the process locale is. The process-wide locale is never changed.
namespace tf::platform {

class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;
    // False when the system has no UTF-8 locale (the thread keeps its own).
    bool active() const { return previous_ != nullptr; }

private:
    void* previous_ = nullptr;
};

}  // namespace tf::platform
