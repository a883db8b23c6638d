#pragma once
// Which hardware encoders ffmpeg has and can use here, proven by a tiny test encode
// each, and the one encoder name a job's settings lead to.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/channel.h"
#include "video/tools.h"
#include "video/video_job.h"

namespace tf {

// The hardware encoder names looked for, in the order tried on each line of the list.
inline constexpr std::string_view kHardwareEncoders[] = {"h264_amf", "h264_nvenc", "h264_qsv", "h264_mf",
                                                         "hevc_amf", "hevc_nvenc", "hevc_qsv", "hevc_mf"};

// The candidates named in ffmpeg's "-encoders" output: in line order, and in table
// order within one line; a name counts when it is a whole word of the line.
std::vector<std::string> listed_hardware_encoders(std::string_view encoder_list);
// True when one line of ffmpeg's "-hwaccels" output reads exactly "auto" once trimmed.
bool hwaccels_offer_auto(std::string_view hwaccel_list);
// The arguments of the test encode of `encoder`.
std::vector<std::string> test_encode_arguments(std::string_view encoder);

// The name when ffmpeg encoded two test frames with it (exit code 0), else nullopt.
std::optional<std::string> probe_encoder(const std::filesystem::path& ffmpeg, const std::string& encoder,
                                         std::chrono::milliseconds timeout = kTestEncodeTimeout);
// The whole detection: listing, every test encode at the same time, the hardware
// decoding list. A missing or failing ffmpeg gives an empty list and false.
EncoderDetection run_encoder_detection(const std::filesystem::path& ffmpeg,
                                       std::chrono::milliseconds timeout = kTestEncodeTimeout);
// Worker body: sends exactly one EncodersDetected.
void detect_encoders(Sender<VideoJobEvent> events, std::filesystem::path ffmpeg,
                     std::chrono::milliseconds timeout = kTestEncodeTimeout);

// The ffmpeg encoder of a job: the family chosen, or under Automatic the first usable
// hardware family in the order AMF, NVENC, Quick Sync, Media Foundation, else software.
std::string choose_video_encoder(bool hevc, VideoEncoderChoice choice, const std::vector<std::string>& usable);

}  // namespace tf
