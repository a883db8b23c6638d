#pragma once
// The names of the embedded Lucide icons, in byte order. This list is the
// one source of the set: the build step (src/ui/icon_set.cmake) embeds exactly these
// documents, in this order, and `IconName` checks constant names against it at compile
// time, so that a misspelt icon name in the program does not build.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tf::lucide {

// clang-format off
inline constexpr std::array<std::string_view, 88> kIconNames = {
    "app-window",
    "archive",
    "archive-restore",
    "arrow-down",
    "arrow-left",
    "arrow-right",
    "arrow-right-left",
    "arrow-up",
    "check",
    "chevron-down",
    "chevron-left",
    "chevron-right",
    "chevron-up",
    "circle-check",
    "circle-help",
    "clock",
    "copy",
    "corner-down-right",
    "corner-left-up",
    "download",
    "ellipsis",
    "eye",
    "eye-off",
    "file-archive",
    "file-code",
    "file-cog",
    "file-down",
    "file-lock",
    "file-pen-line",
    "file-plus",
    "file-text",
    "film",
    "filter",
    "fingerprint",
    "folder",
    "folder-git-2",
    "folder-open",
    "folder-plus",
    "git-compare-arrows",
    "globe",
    "grid-2x2",
    "hard-drive",
    "history",
    "house",
    "image",
    "info",
    "key-round",
    "keyboard",
    "languages",
    "layout-grid",
    "list",
    "list-ordered",
    "loader-circle",
    "lock",
    "moon",
    "music",
    "panel-left",
    "panel-left-open",
    "panel-right",
    "pause",
    "pencil",
    "pencil-ruler",
    "pin",
    "play",
    "plug",
    "plus",
    "replace",
    "rotate-cw",
    "save",
    "scissors",
    "search",
    "settings",
    "shield-alert",
    "shield-check",
    "shield-x",
    "star",
    "sun",
    "sun-moon",
    "terminal",
    "trash-2",
    "triangle-alert",
    "type",
    "undo-2",
    "unlock",
    "unplug",
    "x",
    "zoom-in",
    "zoom-out",
};
// clang-format on

inline constexpr std::size_t kIconCount = kIconNames.size();

// Index of `name` in kIconNames (exact, byte for byte), or -1. Allocates nothing.
constexpr int icon_index(std::string_view name) noexcept {
    std::size_t lo = 0, hi = kIconCount;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const std::string_view m = kIconNames[mid];
        if (m == name) return static_cast<int>(mid);
        if (m < name) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

// Stops the program with "icone Lucide inconnue: {name}".
[[noreturn]] void fail_unknown_icon(std::string_view name);

// One icon of the set. A string literal converts implicitly and is checked while
// compiling; a name that only exists at run time (from a table) goes through
// `IconName::named`, which stops the program on an unknown name.
class IconName {
public:
    consteval IconName(const char* name) : index_(checked(name)) {}  // NOLINT: implicit on purpose
    static IconName named(std::string_view name) {
        const int i = icon_index(name);
        if (i < 0) fail_unknown_icon(name);
        return IconName(static_cast<std::uint8_t>(i), 0);
    }
    static constexpr std::optional<IconName> find(std::string_view name) noexcept {
        const int i = icon_index(name);
        if (i < 0) return std::nullopt;
        return IconName(static_cast<std::uint8_t>(i), 0);
    }
    constexpr std::size_t index() const noexcept { return index_; }
    constexpr std::string_view name() const noexcept { return kIconNames[index_]; }
    constexpr bool operator==(const IconName&) const = default;

private:
    constexpr IconName(std::uint8_t index, int) : index_(index) {}
    static consteval std::uint8_t checked(const char* name) {
        const int i = icon_index(name);
        if (i < 0) throw "not one of the 88 Lucide icons";  // compile-time error
        return static_cast<std::uint8_t>(i);
    }
    std::uint8_t index_;
};

// "An icon name or none": a string literal (checked while compiling), an IconName, or
// nothing (`{}` or std::nullopt).
class OptIcon {
public:
    constexpr OptIcon() = default;
    constexpr OptIcon(std::nullopt_t) {}                              // NOLINT
    consteval OptIcon(const char* name) : icon_(IconName(name)) {}    // NOLINT
    constexpr OptIcon(IconName icon) : icon_(icon) {}                 // NOLINT
    constexpr OptIcon(std::optional<IconName> icon) : icon_(icon) {}  // NOLINT
    constexpr bool has_value() const noexcept { return icon_.has_value(); }
    constexpr explicit operator bool() const noexcept { return icon_.has_value(); }
    constexpr IconName operator*() const { return *icon_; }
    constexpr const std::optional<IconName>& get() const noexcept { return icon_; }

private:
    std::optional<IconName> icon_;
};

}  // namespace tf::lucide

namespace tf::ui {
using lucide::IconName;
using lucide::OptIcon;
}  // namespace tf::ui
