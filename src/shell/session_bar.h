#pragma once
// The session bar under the top bar: one tab per filled session slot (the active one
// underlined), "+" for a new session and "Save layout" at the right end. The bar only
// records what the user asked for; the UI step applies it right after the bar, through
// the session operations. Also the body of the session name dialog.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/dialog_action.h"
#include "ui/palette.h"

namespace tf {

struct App;

struct SessionBarActions {
    std::optional<std::size_t> restore_slot;
    bool new_session = false;
    bool save_layout = false;
    std::optional<std::size_t> rename_slot;
    std::optional<std::size_t> delete_slot;
};

// The body of the session panel; reads `App.config` only.
void session_bar(const App& app, const ui::ThemePalette& palette, SessionBarActions& actions);

// Applies the actions in this order: restore, new session, save layout, rename, delete.
void apply_session_bar_actions(App& app, const SessionBarActions& actions);

// "Ctrl+Shift+{n} - saved on {saved_at}" / "Ctrl+Maj+{n} - enregistree le {saved_at}".
std::string session_tab_tooltip(std::size_t slot, std::string_view saved_at);

// The body of the SessionName dialog: the name edited in place; a confirmation (the button,
// or Enter in the field) writes action::SessionName with the name as typed and sets `close`.
void save_session_dialog(std::string_view title, bool& close, bool is_new, std::string& session_name,
                         std::string_view confirm_label, std::optional<DialogAction>& result, std::size_t slot);

}  // namespace tf
