#pragma once
// The minimal states of the quick view and network connection
// windows. Each window is open exactly while its App field is present. Nothing opens them
// yet; the keyboard reads their presence only (the quick view takes the keys but Escape, and
// Ctrl+K does nothing while one of them or the disk-usage window is open).
#include <filesystem>

#include "pane/types.h"

namespace tf {

// The quick view (`App.preview`): the previewed entry.
struct PreviewState {
    std::filesystem::path path;
};
// The network connection window (`App.connect_form`): the pane it opens the location in.
struct ConnectForm {
    PaneSide side = PaneSide::Left;
};

}  // namespace tf
