#pragma once
// The one modal dialog open at a time. Each kind of dialog is one alternative, in the
// order of their variant numbers.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "dialogs/batch_rename.h"
#include "pane/types.h"

namespace tf {
namespace dialog {

// The About window, opened at start unless the user turned it off.
struct About {};
struct NewFolder {
    std::string folder_name;
    PaneSide side = PaneSide::Left;
};
struct NewFile {
    std::string file_name;
    PaneSide side = PaneSide::Left;
    bool edit_after_create = false;
};
struct Rename {
    std::filesystem::path target;
    std::string new_name;
    PaneSide side = PaneSide::Left;
};
struct ConfirmDelete {
    std::vector<std::filesystem::path> targets;
    PaneSide side = PaneSide::Left;
    bool permanent = false;
};
// The single modal alert (`show_alert`).
struct Message {
    std::string title;
    std::string message;
};
struct Properties {
    std::vector<std::filesystem::path> targets;
    std::uint64_t file_count = 0;
    std::uint64_t folder_count = 0;
    std::uint64_t direct_size = 0;  // bytes of the file entries among the targets
};
// The keyboard shortcuts window.
struct Shortcuts {};
struct BatchRename {
    BatchRenameState state;
};
// Naming a new session, or renaming one.
struct SessionName {
    std::string session_name;
    std::size_t slot = 0;
    bool is_new = true;
};

}  // namespace dialog

using ModalDialog =
    std::variant<dialog::About, dialog::NewFolder, dialog::NewFile, dialog::Rename, dialog::ConfirmDelete,
                 dialog::Message, dialog::Properties, dialog::Shortcuts, dialog::BatchRename, dialog::SessionName>;

}  // namespace tf
