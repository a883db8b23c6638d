/*
 * Applies the waiting video events first, because their outcome decides whether to start another
 * job and request a repaint.
 */
#include "app/video_intake.h"

#include "app/app.h"
#include "util/format.h"
#include "util/repaint.h"
#include "video/video_queue.h"

namespace tf {

void take_video_job_events(App& app) {
    const VideoDrain drain = drain_video_job_events(app.video_jobs, [](double s) { return format_duration(s); });
    if (drain.encode_ended) start_next_video_job(app.video_jobs);
    if (drain.busy || video_work_under_way(app.video_jobs)) request_job_repaint();
}

}  // namespace tf
