#pragma once
// Colours of the shell and the theme palette: sixteen slots, dark or light,
// chosen by our own dark-mode flag of the style in effect (`style_is_dark`).
#include <array>
#include <cstdint>

#include "ui/toolkit_types.h"

namespace tf::ui {

// Four 8-bit channels, straight (not premultiplied) alpha.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    constexpr bool operator==(const Rgba&) const = default;
    static constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    static constexpr Rgba transparent() { return {0, 0, 0, 0}; }
    constexpr Rgba with_alpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
    // Packed for ImGui's draw lists (IM_COL32 layout).
    constexpr ImU32 u32() const {
        return static_cast<ImU32>(r) | static_cast<ImU32>(g) << 8 | static_cast<ImU32>(b) << 16 |
               static_cast<ImU32>(a) << 24;
    }
    ImVec4 vec4() const;  // floats from 0 to 1
    static constexpr Rgba from_u32(ImU32 c) {
        return {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                static_cast<std::uint8_t>((c >> 16) & 0xFF), static_cast<std::uint8_t>(c >> 24)};
    }
};

// Slot numbers, for readability at the call sites.
enum Slot : int {
    kSlotPaneBg = 0,
    kSlotPanelBg = 1,
    kSlotClear = 2,
    kSlotSelectedRow = 3,
    kSlotSlot4 = 4,
    kSlotBorder = 5,
    kSlotText = 6,
    kSlotWeak = 7,
    kSlotAccent = 8,
    kSlotOnAccent = 9,
    kSlotAccentFill = 10,
    kSlotSlot11 = 11,
    kSlotSlot12 = 12,
    kSlotWarning = 13,
    kSlotDanger = 14,
    kSlotSuccess = 15,
};

struct ThemePalette {
    std::array<Rgba, 16> slots{};
    bool dark = true;

    constexpr const Rgba& operator[](int slot) const { return slots[static_cast<std::size_t>(slot)]; }
    constexpr bool operator==(const ThemePalette&) const = default;
};

// The column of the table for `dark`. Allocates nothing.
constexpr ThemePalette theme_palette(bool dark) noexcept {
    constexpr Rgba clear = Rgba::transparent();
    if (dark) {
        return {{{
                    Rgba::rgb(12, 14, 20),
                    Rgba::rgb(18, 20, 28),
                    clear,
                    Rgba::rgb(23, 25, 35),
                    Rgba::rgb(16, 18, 26),
                    Rgba::rgb(30, 33, 43),
                    Rgba::rgb(241, 243, 247),
                    Rgba::rgb(125, 131, 148),
                    Rgba::rgb(91, 132, 232),
                    Rgba::rgb(12, 14, 20),
                    Rgba::rgb(22, 32, 58),
                    Rgba::rgb(29, 44, 80),
                    clear,
                    Rgba::rgb(217, 166, 60),
                    Rgba::rgb(232, 81, 71),
                    Rgba::rgb(62, 158, 108),
                }},
                true};
    }
    return {{{
                Rgba::rgb(253, 252, 250),
                Rgba::rgb(247, 245, 240),
                clear,
                Rgba::rgb(241, 243, 247),
                Rgba::rgb(255, 255, 255),
                Rgba::rgb(221, 225, 235),
                Rgba::rgb(12, 14, 20),
                Rgba::rgb(90, 96, 114),
                Rgba::rgb(30, 58, 138),
                Rgba::rgb(253, 252, 250),
                Rgba::rgb(237, 241, 250),
                Rgba::rgb(217, 225, 245),
                clear,
                Rgba::rgb(201, 138, 0),
                Rgba::rgb(200, 50, 42),
                Rgba::rgb(19, 122, 78),
            }},
            false};
}

// The palette of the style in effect now (style_is_dark()).
ThemePalette current_theme_palette();

}  // namespace tf::ui
