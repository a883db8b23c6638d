#pragma once
// What the Win32 files that use the shell's COM objects share: the calling thread's
// apartment for a scope, an owned interface and an item id list the shell allocated.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

namespace tf::platform::win {

// The calling thread in COM's single-threaded apartment for the life of the object (the
// shell's objects and dialogs ask for one): entered when the thread is in no apartment,
// entered once more (S_FALSE) when it is in a single-threaded one already, and left when
// dropped in both cases, so the thread is then as it was. A thread in the multi-threaded
// apartment (RPC_E_CHANGED_MODE) is left alone and the calls go on there. Made and dropped
// on the same thread, after every COM object used in its scope was released: it is declared
// before them.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // The answer of the entry: S_OK, S_FALSE, or the failure that left COM as it was.
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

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
