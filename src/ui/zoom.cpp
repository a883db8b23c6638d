/*
 * Computes the zoom factor one step away from the current one, and the percentage and tooltips
 * shown for it, from the step table in the header. No zoom state is kept here.
 */
#include "ui/zoom.h"

#include <cmath>

#include <fmt/format.h>

#include "util/lang.h"

namespace tf {

float zoom_next_scale(float scale, ZoomDirection direction) {
    // The 0.001 margin stops a scale that rounding left just beside a step from landing on that
    // step again: In from 1.1 gives 1.25, Out from 1.2 gives 1.1.
    const float s = scale;
    switch (direction) {
        case ZoomDirection::In:
            // The steps below 2, in rising order: the first above s + 0.001.
            for (std::size_t i = 0; i + 1 < kZoomSteps.size(); ++i)
                if (kZoomSteps[i] > s + 0.001f) return kZoomSteps[i];
            // Reached from 1.75 up; a scale already above 2 also comes back to 2.
            return 2.0f;
        case ZoomDirection::Out:
            // The steps above 0.5, in falling order: the first below s - 0.001.
            for (std::size_t i = kZoomSteps.size() - 1; i >= 1; --i)
                if (kZoomSteps[i] < s - 0.001f) return kZoomSteps[i];
            return 0.5f;
        case ZoomDirection::Reset:
        default: return 1.0f;
    }
}

long zoom_percent(float scale) { return std::lround(scale * 100.0f); }

std::string zoom_percent_text(float scale) {
    const long p = zoom_percent(scale);
    return ui_is_english() ? fmt::format("{}%", p) : fmt::format("{}\u00a0%", p);
}

std::string_view zoom_in_tooltip() { return tr("Agrandir l'interface (Ctrl +)", "Zoom in (Ctrl +)"); }
std::string_view zoom_reset_tooltip() { return tr("Taille reelle (Ctrl 0)", "Actual size (Ctrl 0)"); }
std::string_view zoom_out_tooltip() { return tr("Reduire l'interface (Ctrl \u2212)", "Zoom out (Ctrl \u2212)"); }

}  // namespace tf
