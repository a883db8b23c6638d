#pragma once
// A thread of its own for a body that uses COM through the platform layer, ending after it
// as a job's thread does, and what COM state the body left the thread in.
#include <windows.h>

#include <objbase.h>

#include <functional>
#include <thread>

namespace tf::test {

// How the thread starts: in no apartment, or entered into the multi-threaded one first.
enum class StartApartment { None, MultiThreaded };

// Runs `body` on a new thread and joins it; the answer of entering the multi-threaded
// apartment once the body is done: S_OK when the body left the thread in no apartment,
// S_FALSE when the thread is still in the multi-threaded one, RPC_E_CHANGED_MODE when the
// body left it in a single-threaded apartment.
inline HRESULT apartment_left_by(StartApartment start, const std::function<void()>& body) {
    HRESULT after = E_FAIL;
    std::thread([&] {
        const HRESULT entered =
            start == StartApartment::MultiThreaded ? ::CoInitializeEx(nullptr, COINIT_MULTITHREADED) : E_FAIL;
        body();
        after = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(after)) ::CoUninitialize();
        if (SUCCEEDED(entered)) ::CoUninitialize();
    }).join();
    return after;
}

}  // namespace tf::test
