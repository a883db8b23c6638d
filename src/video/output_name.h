#pragma once
// The name of a compression's output: the input's stem, the codec, the height and the
// container, in the chosen folder or beside the input, numbered when taken.
#include <filesystem>
#include <vector>

#include "util/error.h"
#include "video/video_job.h"

namespace tf {

inline constexpr int kMaxOutputNumber = 9999;

// "{stem}_{codec}_{height}p.{ext}" (without the height when the probe gave none), or the
// first free "{base} ({n}).{ext}" for n = 1 .. 9999. A name is taken when anything is
// there on disk or when it is one of `reserved` (the names of encodes under way, whose
// files appear only once complete). Reads attributes, creates nothing.
// Error: every numbered name is taken.
Result<std::filesystem::path> build_video_output_path(const MediaInfo& media, const VideoSettings& settings,
                                                      const std::vector<std::filesystem::path>& reserved = {});
// The folder of the output: `output_dir` when it is an existing folder, else the
// input's folder ("." when the input has none).
std::filesystem::path video_output_folder(const MediaInfo& media, const VideoSettings& settings);

}  // namespace tf
