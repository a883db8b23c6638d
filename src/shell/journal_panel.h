#pragma once
// The operations journal panel along the bottom edge: one row per entry, newest first,
// with its kind's icon, label, age and description, and at the right an Undo (Restore)
// button or a badge telling why it cannot be undone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "ui/palette.h"
#include "util/clock.h"

namespace tf {

struct App;
struct PanelRegion;

// The panel's content. `latest_open`: the id of the newest entry not undone (absent when
// every entry is undone). Sets `close` when its close button was clicked and `undo` to
// the entry whose Undo or Restore button was clicked.
void journal_window(const ui::ThemePalette& palette, bool& close, const std::vector<JournalEntry>& journal,
                    std::optional<std::uint64_t> latest_open, std::optional<std::uint64_t>& undo);

// "{} s ago", "{} min ago", "{} h ago", "{} d ago" (French "il y a ..."), from the whole
// seconds elapsed between `then` and `now` (0 when the clock reads earlier).
std::string journal_age_text(Instant then, Instant now);

// The UI step's part: clears the panel flag while the journal is empty; otherwise, while
// the flag is on, draws the panel at the bottom of `region`, then undoes the requested
// entry and hides the panel when its close button was clicked.
void journal_panel_step(App& app, PanelRegion& region);

}  // namespace tf
