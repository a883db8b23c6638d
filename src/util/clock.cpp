/*
 * Serves the current time from a replaceable source; the mutex stays locked while the source runs,
 * so a source must not call now() itself.
 */
#include "util/clock.h"

#include <mutex>

namespace tf {
namespace {
std::mutex g_mutex;
std::function<Instant()> g_source;
}  // namespace

Instant now() {
    std::lock_guard lock(g_mutex);
    return g_source ? g_source() : Clock::now();
}

void set_clock_source(std::function<Instant()> source) {
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}

}  // namespace tf
