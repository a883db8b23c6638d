#pragma once
// The one modal dialog open at a time. Each kind of dialog is one alternative.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "dialogs/batch_rename.h"
#include "pane/types.h"

namespace tf {

// Naming a new session, or renaming one.
struct SessionNameDialog {
    std::string session_name;
    std::size_t slot = 0;
    bool is_new = true;
};

// The dialogs the guarded file commands and the context menu open;
// shown by the UI step and carried out by `apply_dialog_result`.
struct NewFolderDialog {
    std::string name;
    PaneSide side = PaneSide::Left;
};
struct NewFileDialog {
    std::string name;
    PaneSide side = PaneSide::Left;
    bool open_in_editor_after = false;
};
struct RenameDialog {
    std::filesystem::path path;
    std::string name;
    PaneSide side = PaneSide::Left;
};
struct ConfirmDeleteDialog {
    std::vector<std::filesystem::path> paths;
    PaneSide side = PaneSide::Left;
    bool permanent = false;
};
// The single modal alert (`show_alert`).
struct MessageDialog {
    std::string title;
    std::string text;
};
struct PropertiesDialog {
    std::vector<std::filesystem::path> paths;
    std::uint64_t file_count = 0;
    std::uint64_t folder_count = 0;
    std::uint64_t total_size = 0;
};
struct BatchRenameDialog {
    BatchRenameState state;
};

using ModalDialog = std::variant<SessionNameDialog, NewFolderDialog, NewFileDialog, RenameDialog,
                                 ConfirmDeleteDialog, MessageDialog, PropertiesDialog, BatchRenameDialog>;

}  // namespace tf
