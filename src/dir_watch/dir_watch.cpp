/*
 * Collects file-system changes in a map of time stamps keyed by normalised path text, and tells a
 * caller when a folder's changes have settled. The event handler adds or extends records; a
 * successful poll, a forget or a prune removes them, under the same mutex. Apart from that, the
 * last function runs one folder listing and sends its entries or its error through a channel.
 */
#include "dir_watch/dir_watch.h"

#include "pane/local_listing.h"
#include "util/lossy_utf8.h"
#include "util/repaint.h"
#include "util/text_case.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

constexpr auto kSettleQuiet = 400ms;
constexpr auto kSettleMaxAge = 2s;
// Slightly longer than kSettleQuiet, so a frame drawn this long after a lone change finds the
// folder already quiet.
constexpr auto kHandlerRepaint = 450ms;

void mark(DirWatchState& state, const std::filesystem::path& path, Instant at) {
    // An existing record keeps its first stamp, from which dir_watch_poll counts the age; only
    // last moves.
    auto [it, inserted] = state.changed.try_emplace(watch_key(path), ChangeTimes{at, at});
    if (!inserted) it->second.last = at;
}

}  // namespace

std::string watch_key(const std::filesystem::path& path) {
    std::string text = lossy_utf8(path.native());
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return to_lower_full(text);
}

void dir_watch_event_handler(DirWatchState& state, const platform::WatchEvent& event) {
    if (event.kind == platform::WatchEventKind::Access) return;
    const Instant at = now();
    {
        std::lock_guard lock(state.mutex);
        for (const auto& p : event.paths) {
            // A root is its own parent, so the second test keeps it from being marked twice.
            if (p.has_parent_path() && p.parent_path() != p) mark(state, p.parent_path(), at);
            mark(state, p, at);
        }
    }
    request_repaint_after(kHandlerRepaint);
}

bool dir_watch_poll(DirWatchState& state, const std::filesystem::path& folder) {
    std::lock_guard lock(state.mutex);
    auto it = state.changed.find(watch_key(folder));
    if (it == state.changed.end()) return false;
    const Instant t = now();
    const auto quiet = it->second.last > t ? Clock::duration::zero() : t - it->second.last;
    const auto age = it->second.first > t ? Clock::duration::zero() : t - it->second.first;
    // With a change every 300 ms the quiet time stays below 400 ms, and the age limit releases the
    // folder 2 s after the first.
    if (quiet < kSettleQuiet && age < kSettleMaxAge) {
        request_repaint_after(kSettleQuiet);
        return false;
    }
    state.changed.erase(it);
    return true;
}

void dir_watch_forget(DirWatchState& state, const std::filesystem::path& folder) {
    std::lock_guard lock(state.mutex);
    state.changed.erase(watch_key(folder));
}

void dir_watch_prune(DirWatchState& state) {
    const Instant t = now();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.changed, [&](const auto& kv) { return kv.second.last <= t - kSettleMaxAge; });
}

void listing_thread(Sender<ListingResult> sender, std::filesystem::path folder, bool show_hidden) {
    try {
        sender.send(list_local_folder(folder, show_hidden));
    } catch (const std::exception& e) {
        sender.send(std::unexpected(Error{e.what(), {}}));
    }
}

}  // namespace tf
