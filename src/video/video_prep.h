#pragma once
// The video-compression operations that preparing a job needs: finding the
// tools, the media analysis and the encoder detection.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/channel.h"
#include "video/video_job.h"

namespace tf {

// The tool next to the running executable when it is a file there, else the first folder
// of PATH holding it; absent when neither. Linux tools carry no ".exe".
std::optional<std::filesystem::path> locate_tool_exe(std::string_view tool);

// Worker bodies (each owns its inputs, never touches the App): runs ffprobe on the video
// and sends Media or AnalysisError; runs ffmpeg to list the hardware encoders that
// encode a test frame, and the hardware decoding methods, and sends Encoders.
void probe_media_info(Sender<VideoJobEvent> events, std::filesystem::path ffprobe, std::filesystem::path video);
void detect_encoders(Sender<VideoJobEvent> events, std::filesystem::path ffmpeg);

// The ffprobe JSON report (-print_format json -show_format -show_streams) as MediaInfo.
std::optional<MediaInfo> parse_ffprobe_json(std::string_view json);

}  // namespace tf
