/*
 * Turns a copy or move request into a flat, depth-first plan, and opens the folders of such a plan
 * again one level at a time. `make_transfer_plan` hands the roots to `Planner`, which records a
 * folder's pair, then its item, then lists it and recurses. The listing goes through
 * `PlanFolders`, which climbs the parent links of the same growing table, so a pair must be
 * complete before it is walked. Pairs, names and refusals are referred to by index or offset,
 * because the vectors and texts holding them move as they grow. `expanded` turns these back into
 * whole paths.
 */
#include "zembops/transfer_plan.h"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>

#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace zembops {

using tf::tr;

namespace fsx = tf::platform;

std::string text_same_item() {
    return std::string(
        tr("La source et la destination sont le meme element.", "The source and the destination are the same item."));
}

namespace {

std::string text_into_itself() {
    return std::string(tr("Un dossier ne peut pas etre copie ou deplace dans son propre contenu.",
                          "A folder cannot be copied or moved into its own content."));
}
std::string text_unreadable_folder(const tf::Error& e) {
    return fmt::format(
        "{}{}",
        tr("Dossier illisible, son contenu est laisse de cote : ", "Unreadable folder, its content was left out: "),
        e.text);
}

// Why a folder (id `source_id`) cannot go to `target`: the target is the folder itself, or
// lies inside it. Compared by device and inode on the resolved ancestors of the target.
std::optional<std::string> refuse_into_itself(const fsx::FileId& source_id, const Path& target) {
    // The target often does not exist yet, so the check starts from its nearest ancestor that
    // does: for /a/b/new/x with only /a/b present, `probe` ends as /a/b.
    Path probe = target;
    while (!fsx::stat_info(probe)) {
        // A root is its own parent, so without this exit the climb would never end.
        if (!probe.has_relative_path()) return std::nullopt;
        probe = probe.parent_path();
    }
    // A match on the first step means "same item" only if the target itself exists. Copying /src
    // to a missing /src/new also matches on the first step, at /src, but that is a folder going
    // into itself.
    const bool target_exists = probe == target;
    // Links are resolved first because `parent_path` only cuts text: below a link that leads into
    // the source folder, the textual parents would never meet the source.
    auto real = fsx::real_path(probe);
    Path resolved = real ? *real : probe;
    bool first = true;
    for (;;) {
        auto m = fsx::stat_info(resolved);
        if (m && m->id == source_id) return first && target_exists ? text_same_item() : text_into_itself();
        if (!resolved.has_relative_path()) break;
        resolved = resolved.parent_path();
        first = false;
    }
    return std::nullopt;
}

ItemKind kind_of(fsx::FileType t) {
    switch (t) {
        case fsx::FileType::Regular: return ItemKind::File;
        case fsx::FileType::Directory: return ItemKind::Folder;
        case fsx::FileType::Symlink: return ItemKind::Link;
        case fsx::FileType::Special: return ItemKind::Special;
    }
    // Reached only by a value outside the enumerators above.
    return ItemKind::File;
}

struct Planner {
    TransferPlan& plan;
    // Initialised from `plan`, so it must stay declared after it.
    PlanFolders folders{plan, PlanFolders::Side::Source};

    // Gives back the offset of the name, not a view, since a later append may move the text. With
    // "ab" stored, adding "cde" returns 2 and leaves "abcde".
    std::uint32_t add_name(std::uint32_t pair, std::string_view name) {
        std::string& names = plan.folders[pair].names;
        const auto at = static_cast<std::uint32_t>(names.size());
        names.append(name);
        return at;
    }

    // The push may move the whole table: a reference to any `PlanFolder` taken earlier must not be
    // used after this call, while indexes stay valid.
    std::uint32_t add_folder(Path source, Path destination) {
        plan.folders.push_back(PlanFolder{std::move(source), std::move(destination), {}});
        return static_cast<std::uint32_t>(plan.folders.size() - 1);
    }

    std::uint32_t add_refusal(std::string text) {
        plan.refusals.push_back(std::move(text));
        return static_cast<std::uint32_t>(plan.refusals.size() - 1);
    }

    // The folder pair `content` could not be listed: the folder item just planned (the
    // last one) is followed by its refusal, under the same names.
    void refuse_listing(const tf::Error& e) {
        refuse_listing(fsx::is_folder_changed(e) ? e.text : text_unreadable_folder(e));
    }
    void refuse_listing(std::string text) {
        // Copying the last item keeps its pair and names, so this must run before anything else is
        // planned. What belongs to the folder alone is then cleared, leaving the top-level mark on
        // one item and no content to enter.
        PlanItem r = plan.items.back();
        r.kind = ItemKind::Refused;
        r.is_dir = true;
        r.top_level = false;
        r.follow_source = false;
        r.has_source_id = false;
        r.source_id = {};
        r.size = 0;
        r.content = kNoPlanFolder;
        r.refusal = add_refusal(std::move(text));
        plan.items.push_back(r);
    }

    // The pair of the folder item `it` (planned last), inside the pair `it.folder`.
    std::uint32_t add_child_folder(const PlanItem& it, Path source, Path destination,
                                   const std::optional<fsx::FileId>& id) {
        const std::uint32_t pair = add_folder(std::move(source), std::move(destination));
        // Taken only after `add_folder`, whose push could have left it dangling.
        PlanFolder& f = plan.folders[pair];
        // The name is not stored twice: the new pair points into the text of the pair above, where
        // the item's name already lies.
        f.parent = it.folder;
        f.name_at = it.source_name_at;
        f.name_size = it.source_name_size;
        f.destination_name_at = it.destination_name_at;
        f.destination_name_size = it.destination_name_size;
        if (id) {
            f.source_id = *id;
            f.has_source_id = true;
        }
        return pair;
    }

    // Expects the folder's item to be the last one planned. A folder a holding b (with c inside)
    // and d, listed in that order, gives a, b, c, d.
    void walk(std::uint32_t pair) {
        // The folder's paths are copied: planning sub-folders grows the table.
        const Path dir_src = plan.folders[pair].source;
        auto dir = folders.get(pair);
        if (!dir) {
            // There is no failure to take when the folder was already marked as failed by an
            // earlier ask; the general "changed" error stands in then.
            auto failed = folders.take_failure();
            return refuse_listing(failed ? failed->error : fsx::folder_changed_error());
        }
        auto entries = dir->list(/*with_info=*/true);
        if (!entries) return refuse_listing(entries.error());
        std::size_t name_bytes = 0;
        for (const auto& e : *entries) name_bytes += e.name.size();
        plan.folders[pair].names.reserve(plan.folders[pair].names.size() + name_bytes);
        for (auto& e : *entries) {
            PlanItem it;
            it.folder = pair;
            // Below a root the names do not change, so both sides share one stored name; only a
            // root can get another name at its target.
            it.source_name_at = it.destination_name_at = add_name(pair, e.name);
            it.source_name_size = it.destination_name_size = static_cast<std::uint32_t>(e.name.size());
            it.kind = kind_of(e.type);
            if (it.kind == ItemKind::Folder) {
                it.is_dir = true;
                // This reference dies when `add_child_folder` grows the table; it serves only to
                // build the arguments, which are complete before the call begins.
                const Path& dst = plan.folders[pair].destination;
                it.content = add_child_folder(it, path_in(dir_src, e.name), path_in(dst, e.name),
                                              e.info ? std::optional(e.info->id) : std::nullopt);
                // Pushed after `content` is set, as the deque holds a copy, and before the walk,
                // so that the entries follow their folder and `refuse_listing` finds it last.
                plan.items.push_back(it);
                walk(it.content);
            } else {
                // An entry listed without information is still planned, with size 0 and no
                // identity to check later.
                it.size = e.info ? e.info->size : 0;
                if (e.info) {
                    it.source_id = e.info->id;
                    it.has_source_id = true;
                }
                plan.items.push_back(it);
            }
        }
    }

    // The pair of the folders holding a top-level source and its target, each kept as its
    // path's text up to the name, so that folder and name give the path back exactly.
    // Sources given side by side share one.
    std::uint32_t top_folder(const Path& source, const Path& target) {
        const auto& s = source.native();
        const auto& t = target.native();
        // The trailing separator is kept: /a/b/c.txt gives "/a/b/", and a bare c.txt gives an
        // empty folder. `path_in` handles both without adding a separator.
        const auto s_folder = s.substr(0, s.size() - source.filename().native().size());
        const auto t_folder = t.substr(0, t.size() - target.filename().native().size());
        // Only the newest pair can be shared. Two files side by side use one pair, but once a
        // folder root has added pairs of its own, the next source gets a new one. The test for an
        // empty table comes first because `back()` needs an element.
        if (!plan.folders.empty() && plan.folders.back().source.native() == s_folder &&
            plan.folders.back().destination.native() == t_folder && last_top_folder_ == plan.folders.size() - 1)
            return last_top_folder_;
        last_top_folder_ = add_folder(Path(s_folder), Path(t_folder));
        plan.folders[last_top_folder_].by_path = true;
        return last_top_folder_;
    }

    void plan_root(const TransferRoot& root, bool follow) {
        const std::string source_name = tf::path_utf8(root.source.filename());
        const std::string target_name = tf::path_utf8(root.target.filename());
        PlanItem it;
        it.folder = top_folder(root.source, root.target);
        // Source and target names are stored apart, since a root may be given a new name.
        it.source_name_at = add_name(it.folder, source_name);
        it.source_name_size = static_cast<std::uint32_t>(source_name.size());
        it.destination_name_at = add_name(it.folder, target_name);
        it.destination_name_size = static_cast<std::uint32_t>(target_name.size());
        it.top_level = true;
        it.follow_source = follow;
        // A selected link to a folder is planned as a folder when followed, and as a single link
        // item otherwise.
        auto meta = follow ? fsx::stat_info(root.source) : fsx::lstat_info(root.source);
        if (meta && meta->type == fsx::FileType::Directory) {
            it.is_dir = true;
            it.source_id = meta->id;
            it.has_source_id = true;
            // Tested before the content pair exists, so a refused folder is neither entered nor
            // given a pair; its item alone carries the reason.
            if (auto why = refuse_into_itself(meta->id, root.target)) {
                it.kind = ItemKind::Refused;
                it.refusal = add_refusal(std::move(*why));
                plan.items.push_back(it);
                return;
            }
            it.kind = ItemKind::Folder;
            it.content = add_child_folder(it, root.source, root.target, meta->id);
            // Must be set before `walk`, whose first `get()` reads it to choose how the folder is
            // opened.
            plan.folders[it.content].by_path = follow;  // a selected link to a folder leads a copy
            plan.items.push_back(it);
            walk(it.content);
            return;
        }
        // A source whose information cannot be read is planned as a file rather than dropped.
        it.kind = meta ? kind_of(meta->type) : ItemKind::File;
        auto again = follow ? fsx::stat_info(root.source) : fsx::lstat_info(root.source);
        it.size = again ? again->size : 0;
        if (again) {
            it.source_id = again->id;
            it.has_source_id = true;
        }
        plan.items.push_back(it);
    }

    std::uint32_t last_top_folder_ = kNoPlanFolder;
};

}  // namespace

namespace {
// Where the native form is the text, the path's text is built at once (a template, so that
// the other branch is not compiled for the other form).
template <class P>
P joined(const P& folder, std::string_view name) {
    if constexpr (std::is_same_v<typename P::value_type, char>) {
        const auto& f = folder.native();
        // An empty folder must give the bare name: a separator put before it would make the path
        // absolute.
        if (f.empty()) return P(std::string(name));
        std::string s;
        s.reserve(f.size() + 1 + name.size());
        s.append(f);
        if (f.back() != '/') s.push_back('/');
        s.append(name);
        return P(std::move(s));
    } else {
        return folder / tf::path_from_utf8(name);
    }
}
}  // namespace

Path path_in(const Path& folder, std::string_view name) { return joined(folder, name); }

Path TransferPlan::source(const PlanItem& it) const { return path_in(folders[it.folder].source, source_name(it)); }

Path TransferPlan::destination(const PlanItem& it) const {
    return path_in(folders[it.folder].destination, destination_name(it));
}

TransferItem TransferPlan::expanded(const PlanItem& it) const {
    TransferItem t;
    t.source = source(it);
    t.destination = destination(it);
    t.size = it.size;
    t.is_dir = it.is_dir;
    t.kind = it.kind;
    t.top_level = it.top_level;
    t.follow_source = it.follow_source;
    // The same "none" value serves for folder pairs and refusals.
    if (it.refusal != kNoPlanFolder) t.refusal = refusals[it.refusal];
    if (it.has_source_id) t.source_id = it.source_id;
    return t;
}

// The plan may have gained pairs since the last call. The tables only get longer, so marks already
// set are kept.
void PlanFolders::grow() {
    if (failed_.size() < plan_.folders.size()) failed_.resize(plan_.folders.size(), 0);
    if (side_ == Side::Destination && expected_.size() < plan_.folders.size()) expected_.resize(plan_.folders.size());
}

// For the destination side only, as `grow` gives `expected_` room nowhere else; `pair` must be in
// the plan.
void PlanFolders::expect(std::uint32_t pair, const fsx::FileId& id) {
    grow();
    expected_[pair] = id;
}

void PlanFolders::give_up(std::uint32_t pair) {
    grow();
    // The mark is read when `get()` has to open the folder; it then returns null with no failure
    // to take.
    failed_[pair] = 1;
}

std::optional<fsx::FileId> PlanFolders::expected(std::uint32_t pair) const {
    // A destination nobody announced through `expect` has no identity, and is opened unchecked.
    if (side_ == Side::Destination) return pair < expected_.size() ? expected_[pair] : std::nullopt;
    const PlanFolder& f = plan_.folders[pair];
    return f.has_source_id ? std::optional(f.source_id) : std::nullopt;
}

// Needs a pair that has a parent; `get()` calls it only with the parent's folder open.
std::string_view PlanFolders::name_in_parent(const PlanFolder& f) const {
    const std::string_view names = plan_.folders[f.parent].names;
    return side_ == Side::Source ? names.substr(f.name_at, f.name_size)
                                 : names.substr(f.destination_name_at, f.destination_name_size);
}

std::shared_ptr<const fsx::DirHandle> PlanFolders::get(std::uint32_t pair) {
    if (!open_.empty() && open_.back().first == pair) return open_.back().second;
    failure_.reset();
    // The pairs from the outermost down to `pair`.
    std::vector<std::uint32_t> chain;
    for (std::uint32_t p = pair; p != kNoPlanFolder; p = plan_.folders[p].parent) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    // Keeps the part of the open chain that both pairs share. With 0, 1, 2 open and pair 3 asked,
    // whose parent is 1, the chain is 0, 1, 3: folder 2 is closed and only 3 is opened, from 1.
    std::size_t kept = 0;
    while (kept < open_.size() && kept < chain.size() && open_[kept].first == chain[kept]) ++kept;
    // A caller still holding a dropped handle keeps that folder open through its shared pointer.
    open_.resize(kept);
    grow();
    for (std::size_t i = kept; i < chain.size(); ++i) {
        const std::uint32_t p = chain[i];
        // This failure was told before, so `failure_` stays empty and further items below the
        // folder give no second error.
        if (failed_[p]) return nullptr;
        const PlanFolder& f = plan_.folders[p];
        const std::optional<fsx::FileId> id = expected(p);
        // A destination is reached from the folder of its top-level items down only: a
        // selected link to a folder leads the source of a copy, never its destination.
        const bool by_path = open_.empty() || (side_ == Side::Source && f.by_path);
        tf::Result<fsx::DirHandle> h;
        if (by_path) {
            const Path& where = side_ == Side::Source ? f.source : f.destination;
            // An empty text comes from an item given by its bare name, and means the current
            // folder.
            h = fsx::DirHandle::open(where.empty() ? Path(".") : where);
            // Opening by path takes no identity, so it is compared afterwards on the open handle,
            // not on the path, which could lead elsewhere by then.
            if (h && id) {
                auto info = h->info();
                if (!info) h = std::unexpected(info.error());
                else if (!(info->id == *id)) h = std::unexpected(fsx::folder_changed_error());
            }
        } else {
            h = open_.back().second->open_folder(std::string(name_in_parent(f)), id);
        }
        if (!h) {
            if (!(side_ == Side::Destination && f.parent == kNoPlanFolder)) failed_[p] = 1;
            // `p` may be a folder above the one asked for.
            failure_ = Failure{p, h.error()};
            return nullptr;
        }
        open_.emplace_back(p, std::make_shared<const fsx::DirHandle>(std::move(*h)));
    }
    return open_.back().second;
}

TransferPlan make_transfer_plan(const TransferRequest& req) {
    TransferPlan plan;
    Planner p{plan};
    for (const auto& root : req.roots) {
        // A source such as "/" or one ending in a separator has no name to plan under, and adds no
        // item.
        if (!root.source.has_filename()) continue;
        p.plan_root(root, /*follow=*/!req.is_move);  // a copy follows a selected link, a move carries it
    }
    return plan;
}

std::vector<TransferItem> plan_transfer(const TransferRequest& req) {
    const TransferPlan plan = make_transfer_plan(req);
    std::vector<TransferItem> items;
    items.reserve(plan.items.size());
    // One for one and in plan order, at the cost of two whole paths per item.
    for (const auto& it : plan.items) items.push_back(plan.expanded(it));
    return items;
}

}  // namespace zembops
