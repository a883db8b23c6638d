#pragma once
// Dragging files out of the program. On Linux: an XDND source on the
// program's own X connection (the window's Display and Window, taken at start-up),
// offering `text/uri-list` with the copy action only. The drag loop is modal: the call
// returns when the button is released or the drag is cancelled (Escape).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "util/error.h"

namespace tf::platform {

// The native handle of the program's window: the X display connection and window id.
struct NativeWindow {
    void* display = nullptr;   // Display*
    unsigned long window = 0;  // Window
};

struct PointerPos {
    std::int32_t x = 0;  // screen pixels
    std::int32_t y = 0;
};

struct DragResult {
    bool dropped = false;               // ended by releasing the button (not cancelled)
    bool accepted = false;              // another program's window accepted the drop
    std::optional<PointerPos> pointer;  // where the pointer was when the drag ended
    // The top-left corner of the window's client area in screen pixels, when known.
    std::optional<PointerPos> client_origin;
};

// Runs the drag of `files` (absolute local paths). Error: the drag could not start (no X
// connection, no pointer, the selection could not be owned) or the pointer could not be
// read at the end.
Result<DragResult> run_file_drag(const NativeWindow& window, const std::vector<std::filesystem::path>& files);

// `file://` URI of an absolute path: every byte outside the unreserved set and '/' is
// percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

// Tests replace the drag loop (for instance to place the pointer) with a hook.
using DragHook = std::function<Result<DragResult>(const NativeWindow&, const std::vector<std::filesystem::path>&)>;
void set_drag_hook_for_tests(DragHook hook);

}  // namespace tf::platform
