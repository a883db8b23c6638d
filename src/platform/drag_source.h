#pragma once
// Dragging files out of the program, offered for copying only. The drag loop is modal: the
// call returns when the button is released or the drag is cancelled (Escape). The
// program's own window is no target: a drop on it is placed by the caller from the pointer
// position.
//  - Linux: an XDND source on the program's own X connection, offering `text/uri-list`.
//  - Windows: OLE's drag loop (DoDragDrop) on the calling thread, OLE being initialised for
//    that thread for the drag, with the shell's data object of the files (CF_HDROP among its
//    formats) and, when the first file decodes as a picture, a drag image of it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace tf::platform {

// The program's window as the window host hands it over, opaque to all but the drag
// source: on X11 the display connection and the window's id, on Windows the window's
// handle (and no connection).
struct NativeWindow {
    void* connection = nullptr;  // X11: the Display*; Windows: unused
    std::uintptr_t window = 0;   // X11: the Window; Windows: the HWND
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

// Runs the drag of `files` (absolute local paths, links resolved). Error: the drag could
// not start (no window, OLE or the X connection unusable, the drag's objects could not be
// made) or the pointer could not be read at the end. A path the system cannot name as an
// item of its own gives the error text of unresolved_drag_path_text().
Result<DragResult> run_file_drag(const NativeWindow& window, const std::vector<std::filesystem::path>& files);

// The text of a drag that failed because the system could not resolve a dragged path: "The
// system could not resolve this path for drag and drop (...). Nothing was moved."
std::string unresolved_drag_path_text();

// `file://` URI of an absolute path (the XDND form): every byte of the path's UTF-8 text
// outside the unreserved set and '/' is percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

// Tests replace the drag loop (for instance to place the pointer) with a hook.
using DragHook = std::function<Result<DragResult>(const NativeWindow&, const std::vector<std::filesystem::path>&)>;
void set_drag_hook_for_tests(DragHook hook);

namespace detail {
// The hook's result when tests set one (the drag then goes to it), else nullopt.
std::optional<Result<DragResult>> drag_through_hook(const NativeWindow& window,
                                                    const std::vector<std::filesystem::path>& files);
}  // namespace detail

}  // namespace tf::platform
