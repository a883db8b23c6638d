#pragma once
// The body of the batch-rename dialog: find/replace, prefix/suffix, numbering and case
// options edited in place, a live preview recomputed when an option changes, and Apply
// (refused while a row conflicts) handing the changed rows over as a DialogAction.
#include <optional>

#include "dialogs/dialog_action.h"
#include "dialogs/modal_dialog.h"

namespace tf {

void batch_rename_dialog(bool& close, dialog::BatchRename& value, std::optional<DialogAction>& result);

}  // namespace tf
