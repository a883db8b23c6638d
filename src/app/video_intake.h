#pragma once
// The logic step's intake of video jobs.
namespace tf {

struct App;

// Drains both channels of every video job, starts the next queued job when an encode
// ended, and asks for another frame while video work is under way.
void take_video_job_events(App& app);

}  // namespace tf
