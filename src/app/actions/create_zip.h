#pragma once
// "Compress selection to ZIP": the selection of the active tab, a save dialog for the new
// archive (its answer may come in a later frame; the frames go on meanwhile), then a
// Compress job. Archive and remote tabs are refused: their paths name nothing on disk.
#include <filesystem>
#include <vector>

#include "platform/save_file_picker.h"
#include "util/channel.h"

namespace tf {

struct App;

// `App.zip_save`: the open dialog and the paths it will pack.
struct ZipSavePending {
    Receiver<platform::SaveFilePick> answer;
    std::vector<std::filesystem::path> sources;
};

// An empty selection does nothing; a dialog already open is not opened twice.
void create_zip_dialog(App& app);

// Takes the dialog's answer when it has come (called every frame): a chosen path queues
// the job "Compress to <path>"; cancel does nothing.
void take_zip_save_answer(App& app);

}  // namespace tf
