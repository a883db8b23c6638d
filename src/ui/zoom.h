#pragma once
// Zoom: the steps of `scale` and what the function-key bar's zoom controls show (enabled
// states, percentage, tooltips). The keys (Ctrl 0, Ctrl +, Ctrl =, Ctrl -) and the palette
// commands take a step with zoom_step (shell/zoom_step.h); the bar's drawing lives with the
// bar.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tf {

enum class ZoomDirection : std::uint8_t { In = 0, Out = 1, Reset = 2 };

inline constexpr std::array<float, 11> kZoomSteps = {0.5f, 0.67f, 0.75f, 0.8f,  0.9f, 1.0f,
                                                     1.1f, 1.25f, 1.5f,  1.75f, 2.0f};

// The scale after one step from `scale` (what zoom_step sets): In gives the smallest
// step above scale + 0.001 (else 2), Out the largest below scale - 0.001 (else 0.5),
// Reset and any other value 1.
float zoom_next_scale(float scale, ZoomDirection direction);

// The bar's zoom buttons: enabled while scale < 1.999 (in) and scale > 0.501 (out).
inline bool zoom_in_enabled(float scale) { return scale < 1.999f; }
inline bool zoom_out_enabled(float scale) { return scale > 0.501f; }

// scale x 100 brought to the nearest integer, halves away from zero.
long zoom_percent(float scale);
// "{}%" in English, "{} %" with a no-break space (U+00A0) in French.
std::string zoom_percent_text(float scale);

// Tooltips of the three controls, in the interface language.
std::string_view zoom_in_tooltip();
std::string_view zoom_reset_tooltip();
std::string_view zoom_out_tooltip();

}  // namespace tf
