#pragma once
// Tab sessions: nine numbered slots holding saved layouts of the two panes.
#include <cstddef>
#include <string>

#include "app/config.h"
#include "pane/tab.h"

namespace tf {

struct App;

// The stored form of a pane: its local tabs only (a tab whose path is not valid UTF-8
// is left out too, as it could not be written); never empty.
PaneSnapshot pane_to_snapshot(const Pane& pane);
// A new pane rebuilt from its stored form, every tab listed; a folder that is gone
// opens as the home folder.
Pane pane_from_snapshot(const PaneSnapshot& snapshot, bool show_hidden);

// The default name of a slot: "Session N" with N = slot + 1.
std::string default_session_name(std::size_t slot);

void save_session_slot(App& app, std::size_t slot, std::string name);
void restore_session(App& app, std::size_t slot);
void begin_new_session(App& app);
void save_active_session(App& app);
void begin_session_rename(App& app, std::size_t slot);
void delete_session(App& app, std::size_t slot);
void apply_session_name(App& app, std::string session_name, std::size_t slot, bool is_new);
// Ctrl+Shift+digit: restore the slot when filled, else save the layout into it.
void session_key(App& app, std::size_t slot);

}  // namespace tf
