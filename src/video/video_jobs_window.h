#pragma once
// The compact list of video jobs at the bottom of the main window: one block of rows per
// job whose `in_list` is set, drawn every frame from the jobs; its buttons only record
// job ids, applied by the UI step after the list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/palette.h"
#include "video/video_job.h"

namespace tf {

struct App;
struct PanelRegion;

// The presses of one frame, as job ids.
struct VideoListRequests {
    std::vector<std::uint64_t> remove;   // the remove button and Close
    std::vector<std::uint64_t> restore;  // the restore button
    std::vector<std::uint64_t> cancel;   // Cancel
};

// The indices of the jobs shown in the list, in list order.
std::vector<std::size_t> listed_video_jobs(const std::vector<VideoJob>& jobs);

// The statistics line of a running job: "{:.1}x - {:.0} fps - {}" ("-" without a bit rate).
std::string video_job_stats_text(const VideoJob& job);

// A vertical scroll area holding the rows.
void video_jobs_panel(const std::vector<std::size_t>& rows, const std::vector<VideoJob>& jobs,
                      const ui::ThemePalette& palette, VideoListRequests& requests);
// The points the rows need beyond the panel's 62 per job: the statistics line of each
// running job, so that every row of the list is whole.
float video_jobs_extra_points(const std::vector<std::size_t>& rows, const std::vector<VideoJob>& jobs);
// For each row: the header row, the state row, and a separator before the next job.
void video_job_rows(const std::vector<std::size_t>& rows, const std::vector<VideoJob>& jobs,
                    const ui::ThemePalette& palette, VideoListRequests& requests);
void video_job_header_row(const VideoJob& job, const ui::ThemePalette& palette, VideoListRequests& requests);
void video_job_status_row(const VideoJob& job, const ui::ThemePalette& palette, VideoListRequests& requests);
void video_job_running_row(const VideoJob& job, const ui::ThemePalette& palette, VideoListRequests& requests);
void video_job_finished_row(const VideoJob& job, const ui::ThemePalette& palette, VideoListRequests& requests);
void video_job_analysing_row(const ui::ThemePalette& palette);

// Restores, then cancels, then removes; each id looked up again, a missing one skipped.
void apply_video_list_requests(App& app, const VideoListRequests& requests);

// The UI step's part: the bottom panel while a job is listed, then its requests.
void video_jobs_panel_step(App& app, PanelRegion& region);

}  // namespace tf
