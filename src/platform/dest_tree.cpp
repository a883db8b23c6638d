/*
 * Opens and makes the folders of a destination tree one component at a time, and hands out pending
 * files in them. Calls go through State::folder, which opens the root once, walks down from it and
 * remembers the last folder reached. A DestFolder shares that open folder, so it stays usable when
 * the tree moves on to another. Clearing stale temporaries walks the folders by handles of its
 * own, apart from that cache.
 */
#include "platform/dest_tree.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/dest_tree_system.h"
#include "platform/file_ops.h"
#include "platform/native_text.h"
#include "platform/process.h"
#include "util/path_utf8.h"

namespace tf::platform {

struct DestFolder::State {
    DestDirPtr dir;
};

struct DestTree::State {
    std::filesystem::path root;
    DestDirPtr root_dir;
    // The folder opened last, by its names below the root.
    std::vector<std::string> cached_parts;
    // Valid only together with cached_parts; both are written without a lock, which is why the
    // tree stays with one thread.
    DestDirPtr cached;

    // A failed open is not remembered, so the next call tries again.
    Result<DestDirPtr> open_root() {
        if (root_dir) return root_dir;
        auto r = open_dest_root(root);
        if (!r) return std::unexpected(r.error());
        root_dir = *r;
        return root_dir;
    }

    // The folder at `parts`, each component opened without following links; with
    // `create`, missing ones are made. The last one stays cached.
    Result<DestDirPtr> folder(std::span<const std::string> parts, bool create) {
        auto r = open_root();
        if (!r) return std::unexpected(r.error());
        if (parts.empty()) return *r;
        // Files of one folder usually come in a row: after "a/b/x", "a/b/y" asks for {a, b} again
        // and opens nothing. The cached names passed the check below already.
        if (cached && cached_parts.size() == parts.size() &&
            std::equal(parts.begin(), parts.end(), cached_parts.begin()))
            return cached;
        // All names are checked before the first folder is opened, so a bad third name does not
        // leave the first two newly made.
        for (const std::string& p : parts)
            if (!valid_dest_name(p)) return std::unexpected(os_error(EINVAL));
        DestDirPtr cur = *r;
        for (const std::string& p : parts) {
            auto next = open_dest_child(cur, p, create);
            if (!next) return std::unexpected(next.error());
            cur = std::move(*next);
        }
        // Reached only when every component opened; a failure part way keeps the earlier names and
        // folder as a matching pair.
        cached_parts.assign(parts.begin(), parts.end());
        cached = std::move(cur);
        return cached;
    }
};

// Leaves s_ null: a tree must be given a root, by the other constructor or by assignment, before
// its methods are called.
DestTree::DestTree() = default;
DestTree::DestTree(DestTree&&) noexcept = default;
DestTree& DestTree::operator=(DestTree&&) noexcept = default;
DestTree::~DestTree() = default;

DestTree::DestTree(std::filesystem::path root) : s_(std::make_unique<State>()) { s_->root = std::move(root); }

const std::filesystem::path& DestTree::root() const { return s_->root; }

bool DestTree::root_exists() const { return lstat_info(s_->root).has_value(); }

Result<void> DestTree::make_root() {
    if (s_->root_dir) return {};
    if (!root_exists()) {
        // A failure counts only if the root is still absent, since another process may have made
        // it in the meantime.
        if (auto made = platform::make_dirs(s_->root); !made && !root_exists()) return made;
    }
    auto r = s_->open_root();
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<void> DestTree::make_dirs(std::span<const std::string> parts) {
    if (auto r = make_root(); !r) return r;
    auto f = s_->folder(parts, true);
    if (!f) return std::unexpected(f.error());
    return {};
}

// A parent that cannot be opened, for whatever reason, gives false as well, so false does not
// prove that the name is free.
bool DestTree::exists(std::span<const std::string> parts) {
    if (parts.empty()) return root_exists();
    if (!root_exists()) return false;
    auto parent = s_->folder(parts.first(parts.size() - 1), false);
    if (!parent) return false;
    return dest_child_exists(**parent, parts.back());
}

// Parents are opened but not made, so make_dirs comes first. {"a", "b.txt"} opens {"a"} and makes
// "b.txt" in it; a single name goes into the root.
Result<PendingFile> DestTree::create_file(std::span<const std::string> parts) {
    if (parts.empty() || !valid_dest_name(parts.back())) return std::unexpected(os_error(EINVAL));
    auto parent = s_->folder(parts.first(parts.size() - 1), false);
    if (!parent) return std::unexpected(parent.error());
    DestFolder f;
    f.s_ = std::make_shared<const DestFolder::State>(DestFolder::State{*parent});
    return f.create_file(parts.back());
}

Result<DestFolder> DestTree::folder(std::span<const std::string> parts) {
    auto f = s_->folder(parts, false);
    if (!f) return std::unexpected(f.error());
    DestFolder out;
    out.s_ = std::make_shared<const DestFolder::State>(DestFolder::State{*f});
    return out;
}

void DestTree::remove_stale_temporaries(std::span<const std::string> parts) {
    auto dir = DirHandle::open(s_->root);
    for (const std::string& p : parts) {
        if (!dir || !valid_dest_name(p)) return;
        dir = dir->open_folder(p);
    }
    if (!dir) return;
    auto entries = dir->list();
    if (!entries) return;
    const int self = current_process_id();
    for (const DirEntry& e : *entries) {
        if (e.type != FileType::Regular) continue;
        const std::optional<int> pid = temporary_name_process(e.name);
        // An id reused by an unrelated running process keeps the leftover until a later call finds
        // that process gone.
        if (!pid || *pid == self || process_exists(*pid)) continue;
        (void)dir->remove_file(e.name);  // one left is tried again by the next writer here
    }
}

// ".tarnwickfiler-tmp-4321-7" gives 4321. The split is at the first dash, so a further one, as in
// "4321-7-1", fails the digit check on the count.
std::optional<int> temporary_name_process(std::string_view name) {
    constexpr std::string_view kPrefix = ".tarnwickfiler-tmp-";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view id = name.substr(0, dash);
    const std::string_view count = name.substr(dash + 1);
    auto digits = [](std::string_view d) {
        return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(id) || !digits(count)) return std::nullopt;
    int pid = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), pid);
    // An id too large for int is reported by from_chars and refused, as is 0, so neither reaches
    // the process check.
    if (ec != std::errc() || end != id.data() + id.size() || pid <= 0) return std::nullopt;
    return pid;
}

DestFolder::DestFolder() = default;
DestFolder::DestFolder(const DestFolder&) = default;
DestFolder& DestFolder::operator=(const DestFolder&) = default;
DestFolder::~DestFolder() = default;

Result<PendingFile> DestFolder::create_file(const std::string& name) const {
    if (!s_ || !valid_dest_name(name)) return std::unexpected(os_error(EINVAL));
    return new_pending_file(s_->dir, name);
}

// Compares whole components as text, without touching the disk: below "/srv/out/", "/srv/out/a/b"
// gives {a, b}, while "/srv/outer/a" gives none because "outer" differs from "out".
std::optional<std::vector<std::string>> names_below(const std::filesystem::path& root,
                                                    const std::filesystem::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the root
        while (p != path.end() && p->empty()) ++p;
        if (p == path.end() || *p != *r) return std::nullopt;
    }
    std::vector<std::string> out;
    for (; p != path.end(); ++p)
        if (!p->empty()) out.push_back(path_utf8(*p));
    // The root itself leaves no names, and none is returned rather than an empty list, which
    // DestTree would take as the root.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace tf::platform
