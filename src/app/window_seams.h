#pragma once
// The minimal state of the network connection window. The window is open exactly while
// its App field is present. Nothing opens it yet; the keyboard reads its presence only
// (Ctrl+K does nothing while it or the disk-usage window is open).
#include <filesystem>

#include "pane/types.h"

namespace tf {

// The network connection window (`App.connect_form`): the pane it opens the location in.
struct ConnectForm {
    PaneSide side = PaneSide::Left;
};

}  // namespace tf
