#pragma once
// The remote kind of tab: a folder on a server, listed on a worker over the tab's own
// connection. Its part of the tab is `RemoteTabState` (remote/remote_fs.h); what it shows,
// allows and copies is its `TabLocation`. The connection-result intake gives a new tab
// that part.
#include "pane/tab.h"
#include "remote/remote_fs.h"

namespace tf {

// True while a remote tab's background listing is under way.
bool tab_remote_listing_pending(const Tab& tab);

// Takes in a finished background listing of a remote tab without waiting: installed when
// the tab still shows the listed folder (then the row asked for by
// tab_select_after_listing is selected); a tab that moved on or was reloaded meanwhile
// lists again. True when a listing was installed.
bool tab_take_remote_listing(Tab& tab);

}  // namespace tf
