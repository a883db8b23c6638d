#pragma once
// The quick view window (F3): a header with the file's icon, name and size, a close
// button and, for text, an Edit button; under it the text, the picture or a notice.
// Shown while `App.preview` is present.
#include <optional>
#include <string>

#include "ui/icon_names.h"

namespace tf {

struct App;
struct PreviewState;

// What the header shows, computed by the UI step before drawing.
struct QuickViewHeader {
    lucide::IconName icon = "file-text";
    std::string name;                 // the file name; empty when the path has none
    std::optional<std::string> size;  // absent when the file's status cannot be read
    bool is_text = false;             // the Edit button is shown
};

// What the user asked for while the window was drawn, applied right after it.
struct QuickViewRequests {
    bool close = false;
    bool edit = false;
};

QuickViewHeader quick_view_header(const PreviewState& state);

// Draws the body into the current window.
void quick_view_window(PreviewState& state, const QuickViewHeader& header, QuickViewRequests& requests);

// The UI step's part: the window while the state is present, then its requests: edit
// (the view closes and the file opens in the editor, in this frame), else close.
void quick_view_window_step(App& app);

}  // namespace tf
