#pragma once
// The bodies of the shell's own dialogs in the modal slot: the alert, the About window and
// the keyboard shortcuts window. Each draws inside the window the slot step has begun.
#include <array>
#include <string_view>

namespace tf {

struct App;

// The alert: the title in the header, the message wrapped, one "OK" button.
void alert_dialog(std::string_view title, std::string_view message, bool& close);

// About: name, version, description, warning, licences, the "Don't show at startup" option
// (written and saved in the frame it is toggled) and Close.
void about_window(bool& close, App& app);

// One row of the About window's licences list (shown as they are in both languages).
struct LicenceRow {
    std::string_view component;
    std::string_view licence;
};
extern const std::array<LicenceRow, 28> kLicenceRows;

// The keyboard shortcuts window: the table of keys, Close, and About, which turns the slot
// into the About window at the end of the frame.
void shortcuts_window(bool& close, bool& about);

struct ShortcutRow {
    std::string_view key_en, key_fr, text_en, text_fr;
};
extern const std::array<ShortcutRow, 35> kShortcutRows;

}  // namespace tf
