#pragma once
// What the Win32 files that use the shell's COM objects share: the thread's apartment, an
// owned interface and an item id list the shell allocated.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

namespace tf::platform::win {

// COM in a single-threaded apartment, once per thread and until the thread ends (the shell's
// objects and dialogs ask for one). The result of the thread's initialisation: a failure
// (RPC_E_CHANGED_MODE on a thread in the multi-threaded apartment) leaves COM as it was.
HRESULT ensure_com();

// An owned COM interface.
template <class T>
class Com {
public:
    Com() = default;
    explicit Com(T* p) : p_(p) {}
    Com(Com&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Com& operator=(Com&& o) noexcept {
        if (this != &o) {
            if (p_) p_->Release();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p_) p_->Release();
    }
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// An item id list the shell allocated.
struct Pidl {
    LPITEMIDLIST p = nullptr;
    Pidl() = default;
    explicit Pidl(LPITEMIDLIST q) : p(q) {}
    Pidl(Pidl&& o) noexcept : p(o.p) { o.p = nullptr; }
    Pidl& operator=(Pidl&& o) noexcept {
        if (this != &o) {
            ::CoTaskMemFree(p);
            p = o.p;
            o.p = nullptr;
        }
        return *this;
    }
    Pidl(const Pidl&) = delete;
    Pidl& operator=(const Pidl&) = delete;
    ~Pidl() { ::CoTaskMemFree(p); }
};

}  // namespace tf::platform::win
