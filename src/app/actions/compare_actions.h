#pragma once
// The App's side of the compare and sync window: opening it on the folders of the two
// panes, scanning again, the SHA-256 phase and the frame's intake of its channels.
namespace tf {

struct App;

// Opens the window on the active tabs' folders of the left and right panes and starts the
// scan. Refused with an alert unless both are local, distinct and neither inside the
// other. A window already open is replaced and its workers stopped. Reached from
// Ctrl+Shift+S, the palette and the top bar's compare button.
void open_compare_sync(App& app);

// The same two roots scanned again with empty rows (nothing without a window).
void compare_sync_rescan(App& app);

// The SHA-256 phase over the rows present on both sides (nothing without a window or
// while a scan runs).
void spawn_checksum_job(App& app);

// The logic step's intake of the scan, sync copy and SHA-256 channels, with a repaint
// asked while one of them runs.
void take_compare_messages(App& app);

}  // namespace tf
