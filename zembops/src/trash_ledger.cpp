/*
 * Keeps full trash records in one process-wide, mutex-guarded table, filed by parsing name and
 * told apart by comparing whole records.
 */
#include "trash_ledger.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace zembops {
namespace {

struct Ledger {
    std::mutex mutex;
    // Entries may share a parsing name; a plain map's emplace would silently drop the second.
    std::unordered_multimap<std::string, tf::platform::TrashedItem> by_entry;  // key: parsing name
};

Ledger& ledger() {
    static Ledger l;
    return l;
}

}  // namespace

TrashedItem journal_record(const tf::platform::TrashedItem& item) {
    return TrashedItem{item.deleted_path, item.parsing_name, item.display_name, item.origin_folder, item.deleted_at};
}

void remember_trashed(const tf::platform::TrashedItem& item) {
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    l.by_entry.emplace(item.parsing_name, item);
}

// Returns a copy, which stays valid after the lock is released and the entry erased.
std::optional<tf::platform::TrashedItem> recall_trashed(const TrashedItem& record) {
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    auto [first, last] = l.by_entry.equal_range(record.parsing_name);
    // Same name but a different `deleted_at`, say, is passed over.
    for (auto it = first; it != last; ++it)
        if (journal_record(it->second) == record) return it->second;
    return std::nullopt;
}

void forget_trashed(const tf::platform::TrashedItem& item) {
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    auto [first, last] = l.by_entry.equal_range(item.parsing_name);
    for (auto it = first; it != last; ++it)
        if (it->second == item) {
            // Erasing invalidates `it`, so the loop must end here; a record remembered twice keeps
            // its other entry.
            l.by_entry.erase(it);
            return;
        }
}

}  // namespace zembops
