#include "util/repaint.h"

#include <atomic>
#include <limits>

namespace tf {
namespace {
using Rep = std::chrono::steady_clock::rep;
constexpr Rep kNone = std::numeric_limits<Rep>::max();
std::atomic<Rep> g_deadline{kNone};
std::atomic<void (*)()> g_waker{nullptr};
std::atomic<void (*)()> g_job_repaint{nullptr};
std::atomic<std::uint64_t> g_count{0};
}  // namespace

void request_repaint_after(std::chrono::steady_clock::duration delay) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    const Rep at = (std::chrono::steady_clock::now() + delay).time_since_epoch().count();
    Rep cur = g_deadline.load();
    while (at < cur && !g_deadline.compare_exchange_weak(cur, at)) {
    }
    if (auto w = g_waker.load()) w();
}

void request_repaint() { request_repaint_after(std::chrono::steady_clock::duration::zero()); }

std::chrono::steady_clock::time_point repaint_deadline() {
    const Rep v = g_deadline.load();
    if (v == kNone) return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(v));
}

bool consume_due_repaint(std::chrono::steady_clock::time_point now) {
    Rep cur = g_deadline.load();
    const Rep n = now.time_since_epoch().count();
    while (cur != kNone && cur <= n) {
        if (g_deadline.compare_exchange_weak(cur, kNone)) return true;
    }
    return false;
}

void set_repaint_waker(void (*waker)()) { g_waker.store(waker); }

void request_job_repaint() {
    if (auto handler = g_job_repaint.load())
        handler();
    else
        request_repaint();
}

void set_job_repaint_handler(void (*handler)()) { g_job_repaint.store(handler); }

std::uint64_t repaint_request_count() { return g_count.load(std::memory_order_relaxed); }

}  // namespace tf
