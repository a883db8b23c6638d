#pragma once
// The editor's "Save as": the text is encoded as a normal save would, the native save-file
// dialog is asked for a path (its answer may come in a later frame), and the bytes are
// written there. While the dialog is open the editor takes no input and no second dialog
// opens; an answer for an editor that has closed or changed since is dropped.
#include <cstdint>
#include <string>

#include "platform/save_file_picker.h"
#include "util/channel.h"

namespace tf {

struct App;

// `App.save_as`: the open dialog and what it will save.
struct SaveAsPending {
    Receiver<platform::SaveFilePick> answer;
    std::uint64_t editor_generation = 0;  // App.editor_generation when it opened
    std::string text;                     // the edited text then
    std::string bytes;                    // that text encoded
};

// Opens the dialog for the editor's text: only with an editor holding a loaded text with
// its decoded-file record, and only when no dialog is open already.
void begin_save_as(App& app);

// Takes the dialog's answer when it has come (called every frame). Cancel changes nothing.
// A chosen path gets the bytes: written through a temporary file beside it, or in place
// when no temporary file can be made there; a failure shows "Cannot save" with the error
// and leaves the editor as it was; a success turns the editor to the new file.
void take_save_as_answer(App& app);

}  // namespace tf
