#pragma once
// The media probe: ffprobe's JSON report of an input read into a MediaInfo, on a worker
// thread that sends the result on the job's analysis channel.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/channel.h"
#include "util/error.h"
#include "video/tools.h"
#include "video/video_job.h"

namespace tf {

// The probe's arguments for `input` (the path as its last argument).
std::vector<std::string> probe_arguments(const std::filesystem::path& input);

// Reads ffprobe's standard output. `err` is its standard error, quoted in the failure
// text of an unreadable report; `size` is the input's size from the file system.
// Error: the text of ProbeFailed.
[[nodiscard]] std::expected<MediaInfo, std::string> read_media_report(std::string_view out, std::string_view err,
                                                                      const std::filesystem::path& input,
                                                                      std::uint64_t size);

// The frame rate of a video stream from "avg_frame_rate" (else "r_frame_rate") text;
// nullopt when it does not read.
std::optional<double> read_frame_rate(std::string_view text);

// Worker body: runs ffprobe on `input` and sends exactly one Probed or ProbeFailed.
void probe_media_info(Sender<VideoJobEvent> events, std::filesystem::path ffprobe, std::filesystem::path input,
                      std::chrono::milliseconds timeout = kProbeTimeout);

}  // namespace tf
