#pragma once
// The configuration record `AppConfig` and its nested records. Every path held here is
// valid UTF-8 text: a path that is not never enters the record.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pane/types.h"
#include "remote/remote_favorite.h"
#include "ui/theme.h"

namespace tf {

enum class Lang : std::uint8_t { Fr = 0, En = 1 };

struct TabSnapshot {
    std::string path;
    SortColumn sort_column = SortColumn::Name;
    SortOrder sort_order = SortOrder::Asc;
    bool pinned = false;
    bool operator==(const TabSnapshot&) const = default;
};

struct PaneSnapshot {
    std::vector<TabSnapshot> tabs;
    std::uint64_t active = 0;
    bool operator==(const PaneSnapshot&) const = default;
};

struct TabSession {
    std::string name;
    PaneSnapshot left;
    PaneSnapshot right;
    PaneSide active_side = PaneSide::Left;
    ViewMode view_mode = ViewMode::List;
    std::string saved_at;  // "%d/%m/%Y %H:%M", kept as text
    bool operator==(const TabSession&) const = default;
};

inline constexpr std::size_t kSessionSlots = 9;

// Fields in declared order: also the order written to the file and of the array form.
struct AppConfig {
    Theme theme = Theme::Dark;
    std::vector<std::string> favorites;
    std::string left_path;
    std::string right_path;
    bool show_hidden = false;
    std::array<float, 2> window_size{1440.0f, 880.0f};
    float font_size = 15.0f;
    std::vector<RemoteFavorite> remote_favorites;
    ViewMode view_mode = ViewMode::List;
    bool verify_after_copy = false;
    std::vector<std::optional<TabSession>> sessions;
    std::optional<std::uint64_t> active_session;
    Lang lang = Lang::Fr;
    bool hide_about_on_startup = false;
    float scale = 1.0f;
    bool operator==(const AppConfig&) const = default;
};

}  // namespace tf
