#pragma once
// The quick view's command (F3 and the palette's "Quick preview"): the one selected item
// of the active tab, or the cursor entry when nothing is selected, previewed in place of
// any view already open. Folders, the parent row, several items and none open nothing.
namespace tf {

struct App;

void view_entry(App& app);

}  // namespace tf
