#pragma once
// The compare and sync window: the two roots, the scan and SHA-256 rows, the criterion,
// "Show identical", the results table with one action per file, and the action bar
// ("Apply" behind a confirmation, "Write a .sha256"); shown while `App.compare` is present.
namespace tf {

struct App;
struct CompareState;

// What the user asked for while the window was drawn, applied right after it. The
// criterion, "Show identical", the row actions and the confirmation band's state are
// written straight into the state.
struct CompareRequests {
    bool close = false;
    bool rescan = false;
    bool stop_scan = false;
    bool stop_hash = false;
    bool apply = false;  // confirmed in the band
    bool write_sidecars = false;
};

// Draws the body into the current window.
void compare_sync_window(CompareState& state, CompareRequests& requests);

// The UI step's part: the window while the state is present, then its requests in the
// order stop the scan, stop the SHA-256 phase, close, compare again, apply, write the side
// files, and the criterion's change.
void compare_window_step(App& app);

}  // namespace tf
