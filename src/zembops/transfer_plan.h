#pragma once
// The plan of a copy or move, kept compact: one record per folder pair (a source folder
// and the folder its entries go to) and one per item, naming its pair and its names in
// the pair's text. The work on an item then runs on the pair's open folders and the
// item's names; a whole path is built only where one is needed (a message, an error, the
// rarer ways of a conflict, a link or a move).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zembops/copy_move.h"

namespace zembops {

inline constexpr std::uint32_t kNoPlanFolder = UINT32_MAX;

struct PlanFolder {
    Path source;       // the source folder (for a top-level item: its path up to its name)
    Path destination;  // where the entries go
    // The names of the items in the pair, UTF-8, one after the other: each listing's names
    // are put in at once, so the text is not copied on as the plan grows.
    std::string names;
    // The pair that holds this folder's item (none for the folders of top-level items),
    // and the folder's name in that pair's names.
    std::uint32_t parent = kNoPlanFolder;
    std::uint32_t name_at = 0;
    std::uint32_t name_size = 0;
    // The name the folder gets at the destination, in that pair's names.
    std::uint32_t destination_name_at = 0;
    std::uint32_t destination_name_size = 0;
    // The source folder as the plan saw it; it is opened by its path, links followed,
    // where `by_path` (the folder of top-level items, a selected folder a copy follows).
    tf::platform::FileId source_id;
    bool has_source_id = false;
    bool by_path = false;
};

struct PlanItem {
    std::uint64_t size = 0;
    tf::platform::FileId source_id;
    std::uint32_t folder = 0;               // the pair the item lies in
    std::uint32_t content = kNoPlanFolder;  // a folder: the pair of its own entries
    std::uint32_t source_name_at = 0;       // the names, in the pair's names
    std::uint32_t source_name_size = 0;
    std::uint32_t destination_name_at = 0;
    std::uint32_t destination_name_size = 0;
    std::uint32_t refusal = kNoPlanFolder;  // into TransferPlan::refusals
    ItemKind kind = ItemKind::File;
    bool is_dir = false;
    bool top_level = false;
    bool follow_source = false;
    bool has_source_id = false;
};

struct TransferPlan {
    std::vector<PlanFolder> folders;
    // In blocks that stay where they are: the plan grows without copying the items it
    // holds into fresh memory, which cost a page fault per 64 items it moved.
    std::deque<PlanItem> items;
    std::vector<std::string> refusals;

    std::string_view source_name(const PlanItem& it) const {
        return std::string_view(folders[it.folder].names).substr(it.source_name_at, it.source_name_size);
    }
    std::string_view destination_name(const PlanItem& it) const {
        return std::string_view(folders[it.folder].names).substr(it.destination_name_at, it.destination_name_size);
    }
    Path source(const PlanItem& it) const;
    Path destination(const PlanItem& it) const;
    // The item with its whole paths.
    TransferItem expanded(const PlanItem& it) const;
};

// The folders of one side of a plan, opened the way the plan reaches them: from a folder
// of top-level items (opened by its path) down, one name at a time inside the folder above
// without following a link, each checked to be the folder the plan saw (sources) or the
// one the job made or met there (destinations). The folders of the pair asked last and of
// its parents stay open, so a depth-first pass opens each folder once.
class PlanFolders {
public:
    enum class Side : std::uint8_t { Source, Destination };
    PlanFolders(const TransferPlan& plan, Side side) : plan_(plan), side_(side) {}
    // The open folder of `pair`; null when it, or a folder above it, could not be opened
    // or is no longer the folder expected (then `failure` tells which, once per folder, so
    // a folder gives one error however many items it holds). On the destination side a
    // folder of top-level items that could not be opened is tried again at the next ask.
    std::shared_ptr<const tf::platform::DirHandle> get(std::uint32_t pair);
    struct Failure {
        std::uint32_t pair = kNoPlanFolder;
        tf::Error error;
    };
    // The failure met by the last get() that returned null, when no earlier get() met it.
    std::optional<Failure> take_failure() { return std::exchange(failure_, std::nullopt); }
    // The identity the folder of `pair` must have when it is opened again (destinations).
    void expect(std::uint32_t pair, const tf::platform::FileId& id);
    // The folder of `pair` is not to be had, without a failure of its own to tell (one
    // above it was told already).
    void give_up(std::uint32_t pair);
    // Closes every open folder.
    void close_all() { open_.clear(); }

private:
    std::optional<tf::platform::FileId> expected(std::uint32_t pair) const;
    std::string_view name_in_parent(const PlanFolder& f) const;
    void grow();

    const TransferPlan& plan_;
    Side side_;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<const tf::platform::DirHandle>>> open_;
    std::vector<std::uint8_t> failed_;                           // by pair
    std::vector<std::optional<tf::platform::FileId>> expected_;  // by pair, destinations
    std::optional<Failure> failure_;
};

// Walks every source of the request; the items come in the order plan_transfer gives.
TransferPlan make_transfer_plan(const TransferRequest& request);

// `folder / name` (`name` is UTF-8 text), built from the texts at once where the path's
// native form is text.
Path path_in(const Path& folder, std::string_view name);

// "The source and the destination are the same item."
std::string text_same_item();

}  // namespace zembops
