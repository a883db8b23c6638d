#pragma once
// The walk's tests record what a walk reported as plain values (dir_walk_test.cpp for
// what both systems have, dir_walk_linux_test.cpp for links, special files and mounts).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/dir_walk.h"
#include "support/files.h"

namespace tf::platform::walk_record {

namespace fs = std::filesystem;

struct FaultGuard {
    explicit FaultGuard(DirListingFaults f) { set_dir_listing_faults(std::move(f)); }
    ~FaultGuard() { set_dir_listing_faults(std::nullopt); }
};

// What a walk reported, as plain values.
struct Seen {
    std::string path, rel, name;
    std::size_t depth = 0;
    WalkKind kind = WalkKind::File;
    bool enters = false, mount_point = false, on_path = false, status_known = false;
    std::uint64_t size = 0;
    std::int64_t mtime_seconds = 0;
};

struct Record {
    std::vector<Seen> entries;
    std::vector<std::string> events;  // "E rel", "L rel" in call order
    std::vector<std::pair<std::string, int>> errors;
    WalkEnd end = WalkEnd::Finished;

    const Seen* find(const std::string& rel) const {
        for (const auto& e : entries)
            if (e.rel == rel) return &e;
        return nullptr;
    }
    // Every entered folder gets its leave, after its contents: the events nest.
    bool leaves_balance() const {
        std::vector<std::string> open;
        for (const auto& ev : events) {
            const std::string rel = ev.substr(2);
            if (ev[0] == 'E' && find(rel)->enters) open.push_back(rel);
            if (ev[0] == 'L') {
                if (open.empty() || open.back() != rel) return false;
                open.pop_back();
            }
        }
        return open.empty();
    }
};

inline Record walk(const fs::path& root, WalkOptions options = {}, std::function<void(const WalkEntry&)> also = {}) {
    Record r;
    WalkVisitor v;
    v.entry = [&](const WalkEntry& e) {
        r.entries.push_back(Seen{std::string(e.path), std::string(e.rel), std::string(e.name), e.depth, e.kind,
                                 e.enters, e.mount_point, e.on_path, e.status_known, e.size, e.mtime_seconds});
        r.events.push_back("E " + std::string(e.rel));
        if (also) also(e);
    };
    v.leave = [&](const WalkEntry& e) { r.events.push_back("L " + std::string(e.rel)); };
    v.error = [&](std::string_view path, const Error& e) {
        r.errors.emplace_back(std::string(path), e.os_code.value_or(0));
    };
    r.end = walk_dir(root, options, v);
    return r;
}

inline void write(const fs::path& p, std::size_t bytes) { test::write_file(p, std::string(bytes, 'x')); }

}  // namespace tf::platform::walk_record
