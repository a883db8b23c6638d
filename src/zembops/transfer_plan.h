#pragma once
// The plan of a copy or move, kept compact: one record per folder pair (a source folder
// and the folder its entries go to) and one per item, naming its pair and its names in
// the pair's text. The work on an item then runs on the pair's open folders and the
// item's names; a whole path is built only where one is needed (a message, an error, the
// rarer ways of a conflict, a link or a move).
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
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

// Walks every source of the request; the items come in the order plan_transfer gives.
TransferPlan make_transfer_plan(const TransferRequest& request);

// `folder / name` (`name` is UTF-8 text), built from the texts at once where the path's
// native form is text.
Path path_in(const Path& folder, std::string_view name);

// "The source and the destination are the same item."
std::string text_same_item();

}  // namespace zembops
