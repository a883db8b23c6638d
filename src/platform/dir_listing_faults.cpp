/*
 * Hands out the installed hook set as a shared pointer guarded by a mutex; an atomic flag spares
 * callers the lock while none is installed.
 */
#include "platform/dir_listing_faults.h"

// The failure hooks of listings and walks, kept once for every system.
#include <atomic>
#include <mutex>

namespace tf::platform {
namespace {

std::atomic<bool> g_faults_set{false};
std::mutex g_faults_mutex;
std::shared_ptr<const DirListingFaults> g_faults;

}  // namespace

std::shared_ptr<const DirListingFaults> current_dir_listing_faults() {
    // If the hooks are removed between this load and the lock, the reset pointer still gives null.
    if (!g_faults_set.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard lock(g_faults_mutex);
    return g_faults;
}

void set_dir_listing_faults(std::optional<DirListingFaults> faults) {
    std::lock_guard lock(g_faults_mutex);
    if (faults) {
        // Replaced, not modified: a walk holding the earlier set keeps it to its end.
        g_faults = std::make_shared<const DirListingFaults>(std::move(*faults));
        g_faults_set.store(true, std::memory_order_release);
    } else {
        g_faults.reset();
        g_faults_set.store(false, std::memory_order_release);
    }
}

}  // namespace tf::platform
