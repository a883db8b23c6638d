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
std::atomic<bool> g_job_messages_wake{true};
}  // namespace

void request_repaint_after(std::chrono::steady_clock::duration delay) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    const Rep at = (std::chrono::steady_clock::now() + delay).time_since_epoch().count();
    Rep cur = g_deadline.load();
    bool lowered = false;
    while (at < cur) {
        if (g_deadline.compare_exchange_weak(cur, at)) {
            lowered = true;
            break;
        }
    }
    // A deadline at or before this one is pending: whoever set it woke the GUI, and the
    // GUI reads the deadline before it waits again, so a second wake-up adds nothing
    // (workers that report often would otherwise post one window event per report).
    if (!lowered) return;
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
    if (auto handler = g_job_repaint.load()) handler();
    else request_repaint();
}

void set_job_repaint_handler(void (*handler)()) { g_job_repaint.store(handler); }

void set_job_messages_wake_gui(bool wake) { g_job_messages_wake.store(wake); }

void job_message_sent() {
    if (g_job_messages_wake.load()) request_repaint();
}

std::uint64_t repaint_request_count() { return g_count.load(std::memory_order_relaxed); }

}  // namespace tf
