#pragma once
// The App's side of the network connection window: opening it, connecting from a saved
// favorite, the logic step's intake of the connect worker's events (the new remote tab and
// the saved favorite), and the answer to a host-key question.
#include <cstddef>

#include "pane/types.h"

namespace tf {

struct App;

// A fresh form for `side` in place of any earlier one (whose running connect is lost).
void open_connect_form(App& app, PaneSide side);

// The sidebar's remote favorite `index`: the form filled from it for the active side, then
// connected at once. An index past the list does nothing.
void connect_remote_favorite(App& app, std::size_t index);

// Checks the open form and starts its connect.
void validate_and_connect(App& app);

// The logic step's intake: at most one event of the running connect per frame; another
// frame is asked for while none has come.
void take_connect_event(App& app);

// The favorite of the open form after a successful connect, stored (replacing the one of
// the same host, port, user name and protocol) and the configuration saved.
void save_remote_favorite(App& app);

// The user's answer to the pending host-key question (true = refuse): the question leaves
// the form and the answer goes to the waiting connect (ignored when it has gone).
void answer_host_key(App& app, bool refuse);

// Installs the toolbar's and the sidebar's connection hooks.
void install_connect_hooks(App& app);

}  // namespace tf
