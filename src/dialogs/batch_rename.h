#pragma once
// Batch rename computation: the options of the batch-rename dialog turned
// into one proposed name per item, with the names that must not be applied marked.
// Reads the file system (one attribute query per item, one existence query per changed
// name) and writes nothing: in the frame when it fits a budget, else on one worker.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pane/types.h"

namespace tf {

enum class CaseMode : std::uint8_t { Unchanged = 0, Upper = 1, Lower = 2, Title = 3 };
enum class NumberPosition : std::uint8_t { Before = 0, After = 1 };

struct BatchRenameRow {
    std::filesystem::path path;  // full current path of the item
    std::string new_name;        // proposed final component
    bool conflict = false;       // must not be applied
};

// Where the preview stands: every change of the options gets a number; `rows` were
// computed for rows_generation. A computation past the frame's budget runs on a worker.
struct BatchRenamePreview {
    struct Run;
    std::uint64_t options_generation = 0;
    std::uint64_t rows_generation = 0;
    std::shared_ptr<Run> run;  // the worker's computation under way
    // How long the last whole computation took (on the worker: from its start to its
    // taking in); a change whose last computation outran the frame's budget goes straight
    // to the worker instead of spending the budget first. Absent before the first.
    std::optional<std::chrono::steady_clock::duration> last_duration;
    // The paths as the workers read them: one copy shared by every computation.
    std::shared_ptr<const std::vector<std::filesystem::path>> shared_paths;
    // Tells the worker's computation to stop (it checks once per name) and forgets it.
    void cancel_run();
};

// The payload of the BatchRename dialog; the initial values are those request_batch_rename
// gives, but `paths` and `side`.
struct BatchRenameState {
    std::vector<std::filesystem::path> paths;
    std::string find;
    std::string replace;
    std::string prefix;
    std::string suffix;
    std::vector<BatchRenameRow> rows;
    std::uint64_t start = 1;
    std::uint64_t step = 1;
    std::uint64_t digits = 2;  // the dialog keeps it in 1..8
    PaneSide side = PaneSide::Left;
    bool regular_expression = false;
    bool case_sensitive = false;
    bool numbering = false;
    NumberPosition number_position = NumberPosition::After;
    CaseMode case_mode = CaseMode::Unchanged;
    BatchRenamePreview preview;
};

// The file-system questions of a computation; a failing query answers false.
struct BatchRenameProbe {
    std::function<bool(const std::filesystem::path&)> is_folder;  // links followed
    std::function<bool(const std::filesystem::path&)> exists;     // anything at that name, links not followed
};

// The local file system. Virtual paths (remote, archive) are never asked about: they
// answer false (split as a file, target not existing).
const BatchRenameProbe& batch_rename_disk_probe();

// Replaces state.rows: one row per entry of state.paths, in order:
// - the new name is prefix, [number], name part, [number], suffix, then '.' and the
//   extension when the name had one ("a." keeps its final '.');
// - a row is in conflict when its new name is empty, ".", "..", holds '/' or NUL (or '\'
//   for a virtual path), when its new name occurs more than once among the rows (simple
//   case folding), or when it differs from the current name otherwise than by letter
//   case and something exists at the target that is not itself one of the batch's items
//   (those are moved away first by the two-pass apply, so a swap a <-> b is allowed).
// Computes now, whatever it takes, and cancels a worker's computation under way.
void batch_rename_compute(BatchRenameState& state);
void batch_rename_compute(BatchRenameState& state, const BatchRenameProbe& probe);

// After a change of the options: the rows again, in this call when they take less than
// batch_rename_preview_budget(), else on a worker (a computation under way for older
// options is cancelled); until it is in, the rows shown are older than the options.
void batch_rename_options_changed(BatchRenameState& state);
void batch_rename_options_changed(BatchRenameState& state, const BatchRenameProbe& probe);
// Takes in the worker's rows without waiting; rows for older options are dropped. True
// when rows were installed.
bool batch_rename_take_preview(BatchRenameState& state);
// True when `rows` were computed for the options as they are.
bool batch_rename_preview_current(const BatchRenameState& state);

// How long a change of the options may compute in the frame (default 8 ms; 0: never).
std::chrono::milliseconds batch_rename_preview_budget();
void set_batch_rename_preview_budget(std::chrono::milliseconds budget);

}  // namespace tf
