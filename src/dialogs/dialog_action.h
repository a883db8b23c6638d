#pragma once
// What a confirmed dialog asks for. The dialog bodies only collect input; the request is
// carried out by `apply_dialog_result` in the frame of the confirmation.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pane/types.h"

namespace tf {
namespace action {

struct NewFolder {
    std::string name;  // as typed
    PaneSide side = PaneSide::Left;
};
struct NewFile {
    std::string name;
    PaneSide side = PaneSide::Left;
    bool open_in_editor = false;
};
struct Rename {
    std::filesystem::path path;  // full path of the item
    std::string new_name;        // as typed
    PaneSide side = PaneSide::Left;
};
struct Delete {
    std::vector<std::filesystem::path> paths;
    PaneSide side = PaneSide::Left;
    bool permanent = false;
};
struct BatchRename {
    // The item's full current path and its new name; only items whose name changes, in
    // the order of the dialog's rows.
    std::vector<std::pair<std::filesystem::path, std::string>> renames;
    PaneSide side = PaneSide::Left;
};
struct SessionName {
    std::string name;
    std::size_t slot = 0;
    bool is_new = true;  // save the current layout into the slot, rather than rename it
};

}  // namespace action

using DialogAction = std::variant<action::NewFolder, action::NewFile, action::Rename, action::Delete,
                                  action::BatchRename, action::SessionName>;

}  // namespace tf
