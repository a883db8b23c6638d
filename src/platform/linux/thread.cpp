/*
 * Runs functions on pthreads with a chosen stack size, detached or joined, and counts the usable
 * processors. start_pthread moves the body to the heap and passes the pointer through
 * pthread_create to guarded_main, which then owns it and runs it through detail::run_guarded. If
 * the start fails, start_pthread still owns the body and deletes it.
 */
#include "platform/thread.h"
#include "platform/thread_guard.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace tf::platform {
namespace {

void* guarded_main(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    detail::run_guarded(*body);
    return nullptr;
}

}  // namespace

// Starts `body` on a new thread with the given stack size (0: the default), detached or
// not. False when the thread cannot be made; the body is then dropped without running.
static bool start_pthread(std::function<void()> body, std::size_t stack_bytes, bool detached, pthread_t* id) {
    auto* heap = new std::function<void()>(std::move(body));
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) {
        delete heap;
        return false;
    }
    int rc = 0;
    if (stack_bytes > 0) rc = ::pthread_attr_setstacksize(&attr, stack_bytes);
    // Each step runs only while rc is 0, so the first failure reaches the check below; a stack
    // size that pthreads rejects therefore means no thread.
    if (rc == 0 && detached) rc = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (rc == 0) rc = ::pthread_create(id, &attr, &guarded_main, heap);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete heap;
        return false;
    }
    return true;
}

bool spawn_detached_thread(std::function<void()> body, std::size_t stack_bytes) {
    pthread_t id{};
    return start_pthread(std::move(body), stack_bytes, true, &id);
}

// Blocks until the body has ended, so the body may refer to the caller's local variables. False
// means that it never ran.
bool run_on_joined_thread(std::function<void()> body, std::size_t stack_bytes) {
    pthread_t id{};
    if (!start_pthread(std::move(body), stack_bytes, false, &id)) return false;
    ::pthread_join(id, nullptr);
    return true;
}

std::size_t processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the processors this thread may use: pinned to 2 of 8, it gives 2.
    // If the call fails, the number of online processors is used, and the result is at least 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

}  // namespace tf::platform
