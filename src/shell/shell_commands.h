#pragma once
// Commands of the shell that both the keyboard and the command palette run.
#include <optional>
#include <string>
#include <string_view>

#include "util/path_compare.h"

namespace tf {

struct App;

// `show_hidden` toggled; every tab of both panes listed again with the new flag (the left
// pane's tabs first, each pane's in order); the configuration saved.
void toggle_show_hidden(App& app);

// A disk-usage analysis of the root of the drive that holds the active tab's folder; only
// for a local tab whose folder lies on a listed drive.
void start_disk_usage(App& app);

// On a system of drives, the root of the drive or share a shown path is on, read from its
// text alone ("C:\", "\\server\share\"): a link or junction in the path leads to
// another volume, but the drive shown is the one asked about. None for a path without a
// drive or share, and on a system without drives.
std::optional<std::string> shown_drive_root(std::string_view path, PathSyntax syntax = kLocalPathSyntax);

// The network connection window for the active side, replacing an open one.
void reset_connect_form(App& app);

// The keyboard shortcuts window, replacing any open dialog.
void open_shortcuts_help(App& app);

}  // namespace tf
