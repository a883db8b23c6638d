#pragma once
// Carrying out a confirmed dialog in the frame of its confirmation: folders and files
// created and items renamed at once (local ones journaled), a Delete job queued (journaled
// when it finishes), a tab session saved or renamed. Failures open the alert.
#include "dialogs/dialog_action.h"

namespace tf {

struct App;

void apply_dialog_result(App& app, DialogAction action);

}  // namespace tf
