#pragma once
// Pane row interactions and menu actions: the events a pane view collected
// while drawing one pane in one frame, applied to the active tab of that pane in a fixed
// order (secondary click, click, double click, context-menu action).
#include <cstddef>
#include <filesystem>
#include <optional>

#include "pane/row_events.h"
#include "pane/types.h"

namespace tf {

struct App;

void apply_pane_interactions(App& app, PaneSide side, bool ctrl, bool shift, std::optional<std::size_t> clicked,
                             std::optional<std::size_t> secondary_clicked, std::optional<std::size_t> double_clicked,
                             ContextAction context_action);
// The same with the events of a RowEvents.
inline void apply_pane_interactions(App& app, PaneSide side, bool ctrl, bool shift, const RowEvents& ev) {
    apply_pane_interactions(app, side, ctrl, shift, ev.clicked, ev.secondary_clicked, ev.double_clicked,
                            ev.context_action);
}

// The "Extract here" destination beside the archive: parent/stem, else "stem (2)",
// "stem (3)" ... the first that does not exist; nullopt without a parent folder.
std::optional<std::filesystem::path> extract_here_destination(const std::filesystem::path& archive);

// Queues the Extract job of the whole archive into the destination (title "Extract to D").
void queue_extraction(App& app, std::filesystem::path archive, std::filesystem::path destination);

// "Compress video...": finds ffmpeg and ffprobe (alerts when missing), starts the analysis
// and the encoder detection and stores the job by the reuse rule.
void prepare_video_job(App& app, const std::filesystem::path& video);

}  // namespace tf
