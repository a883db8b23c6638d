#include "platform/thread.h"
#include "platform/thread_guard.h"

#include <process.h>
#include <windows.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

unsigned __stdcall guarded_main(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    detail::run_guarded(*body);
    return 0;
}

// Starts `body` on a new thread with the given stack size (0: the default); the handle
// of the thread, empty when it cannot be made (the body is then dropped without running).
win::Handle start_thread(std::function<void()> body, std::size_t stack_bytes) {
    auto* heap = new std::function<void()>(std::move(body));
    const unsigned stack = stack_bytes > 0xffffffffu ? 0xffffffffu : static_cast<unsigned>(stack_bytes);
    // The size is the stack's reserve, not its first commit, as with a thread attribute.
    const uintptr_t h = ::_beginthreadex(nullptr, stack, &guarded_main, heap,
                                         stack > 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    if (h == 0) {
        delete heap;
        return win::Handle();
    }
    return win::Handle(reinterpret_cast<HANDLE>(h));
}

}  // namespace

bool spawn_detached_thread(std::function<void()> body, std::size_t stack_bytes) {
    return static_cast<bool>(start_thread(std::move(body), stack_bytes));
}

bool run_on_joined_thread(std::function<void()> body, std::size_t stack_bytes) {
    win::Handle thread = start_thread(std::move(body), stack_bytes);
    if (!thread) return false;
    ::WaitForSingleObject(thread.get(), INFINITE);
    return true;
}

std::size_t processor_count() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0)
        return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
    const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? active : 1;
}

}  // namespace tf::platform
