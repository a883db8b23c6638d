/*
 * Chooses where a compression writes: it settles the folder, builds a descriptive name, then tries
 * numbered variants until one is neither on disk nor reserved. The height in the name comes from
 * the same function as ffmpeg's scale filter, so the two match.
 */
#include "video/output_name.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "video/ffmpeg_args.h"

namespace tf {
namespace {

// The name without its last extension; a name whose only dot leads keeps it whole.
std::pair<std::string, std::string> split_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// Whatever is found counts, of any type, so a folder with the wanted name blocks it too.
bool on_disk(const std::filesystem::path& p) { return platform::lstat_info(p).has_value(); }

}  // namespace

// An output folder that is gone or is not a directory is passed over without an error.
std::filesystem::path video_output_folder(const MediaInfo& media, const VideoSettings& settings) {
    if (settings.output_dir) {
        auto st = platform::stat_info(*settings.output_dir);
        if (st && st->type == platform::FileType::Directory) return *settings.output_dir;
    }
    const std::filesystem::path parent = media.path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

Result<std::filesystem::path> build_video_output_path(const MediaInfo& media, const VideoSettings& settings,
                                                      const std::vector<std::filesystem::path>& reserved) {
    // Both sides are normalised as text, so "out/./a.mp4" matches a reserved "out/a.mp4".
    auto taken = [&](const std::filesystem::path& p) {
        const std::filesystem::path normal = p.lexically_normal();
        return std::any_of(reserved.begin(), reserved.end(),
                           [&](const std::filesystem::path& r) { return r.lexically_normal() == normal; }) ||
               on_disk(p);
    };
    const std::string file_name = path_display(media.path.filename());
    std::string stem = file_name.empty() ? std::string("video") : split_extension(file_name).first;
    const char* codec = settings.hevc ? "h265" : "h264";
    const char* ext = settings.mkv ? "mkv" : "mp4";
    std::string name;
    // For film.mov at 1920x1080, set to P720, HEVC and MP4, the name is film_h265_720p.mp4. An
    // unscaled video shows its own height.
    if (media.height != 0) {
        const auto scaled = scaled_size(settings, media);
        name = fmt::format("{}_{}_{}p.{}", stem, codec, scaled ? scaled->second : media.height, ext);
    } else {
        name = fmt::format("{}_{}.{}", stem, codec, ext);
    }
    const std::filesystem::path folder = video_output_folder(media, settings);
    const std::filesystem::path candidate = folder / path_from_utf8(name);
    if (!taken(candidate)) return candidate;
    // The finished name is split, not the input's, so the number lands just before the new
    // extension: film_h265_720p (1).mp4.
    const auto [base, extension] = split_extension(name);
    for (int i = 1; i <= kMaxOutputNumber; ++i) {
        std::filesystem::path numbered = folder / path_from_utf8(fmt::format("{} ({}).{}", base, i, extension));
        if (!taken(numbered)) return numbered;
    }
    const std::string shown = path_display(candidate);
    return std::unexpected(Error{
        ui_is_english()
            ? fmt::format("no free output name: {} and its numbers (1) to ({}) are all taken", shown, kMaxOutputNumber)
            : fmt::format("aucun nom de sortie libre : {} et ses numeros (1) a ({}) existent tous", shown,
                          kMaxOutputNumber),
        std::nullopt});
}

}  // namespace tf
