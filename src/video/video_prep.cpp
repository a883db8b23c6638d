/*
 * Locates the command line tools and turns what ffprobe and ffmpeg print into events for a video
 * job. The two worker functions block while their child processes run, share no state with each
 * other and report only through the sender they are given. Each sends a single event whatever
 * happens, then asks for a repaint so that the interface comes round to read it. The probe passes
 * its output through the JSON parser, whose helpers give zero or empty text for a missing field,
 * so an incomplete report still yields a usable record.
 */
#include "video/video_prep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "util/lang.h"
#include "util/repaint.h"

namespace tf {
namespace {

// The regular file test is needed because directories usually carry the execute bit too. stat
// follows symbolic links, so a link to an executable counts.
bool is_executable_file(const std::filesystem::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// ffprobe writes some numbers as JSON strings, so both forms are read: 12.5 and "12.5" give the
// same value. A missing key, another type or text such as "N/A" gives 0, which callers can't tell
// from a real zero.
double number_of(const nlohmann::json& j, const char* key) {
    // The key is checked first because operator[] on a const JSON object requires it to exist.
    if (!j.contains(key)) return 0;
    const auto& v = j[key];
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        return end == s.c_str() ? 0 : d;
    }
    return 0;
}

std::string text_of(const nlohmann::json& j, const char* key) {
    if (j.contains(key) && j[key].is_string()) return j[key].get<std::string>();
    return {};
}

// Frame rates come as fractions: "30000/1001" gives about 29.97 and a plain "25" gives 25. A zero
// denominator, as in "0/0", gives 0 instead of dividing.
double rate_of(const std::string& r) {
    const std::size_t slash = r.find('/');
    if (slash == std::string::npos) return std::strtod(r.c_str(), nullptr);
    const double n = std::strtod(r.substr(0, slash).c_str(), nullptr);
    const double d = std::strtod(r.substr(slash + 1).c_str(), nullptr);
    return d == 0 ? 0 : n / d;
}

}  // namespace

std::optional<std::filesystem::path> locate_tool_exe(std::string_view tool) {
    const std::string name(tool);
    if (auto dir = platform::executable_folder()) {
        std::filesystem::path p = std::filesystem::path(*dir) / name;
        if (is_executable_file(p)) return p;
    }
    if (auto p = platform::find_on_path(name)) return std::filesystem::path(*p);
    return std::nullopt;
}

std::optional<MediaInfo> parse_ffprobe_json(std::string_view text) {
    // The false argument turns exceptions off, so malformed text comes back as a discarded value,
    // tested on the next line.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    MediaInfo info;
    if (j.contains("format") && j["format"].is_object()) {
        const auto& f = j["format"];
        info.format = text_of(f, "format_name");
        info.duration_seconds = number_of(f, "duration");
        info.size = static_cast<std::uint64_t>(number_of(f, "size"));
    }
    if (j.contains("streams") && j["streams"].is_array()) {
        for (const auto& s : j["streams"]) {
            const std::string type = text_of(s, "codec_type");
            // The first real video stream wins and later ones are ignored, while audio tracks are
            // all kept in the order of the report.
            if (type == "video" && !info.video) {
                if (s.contains("disposition") && s["disposition"].is_object() &&
                    number_of(s["disposition"], "attached_pic") != 0)
                    continue;  // a cover picture
                VideoStreamInfo v;
                v.codec = text_of(s, "codec_name");
                v.width = static_cast<std::uint32_t>(number_of(s, "width"));
                v.height = static_cast<std::uint32_t>(number_of(s, "height"));
                v.fps = rate_of(text_of(s, "avg_frame_rate"));
                // An average rate of "0/0" or a missing one reads as 0, and the stream's other
                // rate then stands in.
                if (v.fps == 0) v.fps = rate_of(text_of(s, "r_frame_rate"));
                info.video = v;
            } else if (type == "audio") {
                AudioTrackInfo a;
                a.codec = text_of(s, "codec_name");
                a.channels = static_cast<std::uint32_t>(number_of(s, "channels"));
                if (s.contains("tags") && s["tags"].is_object()) a.language = text_of(s["tags"], "language");
                info.audio_tracks.push_back(std::move(a));
            }
        }
    }
    // A report without a video stream is still returned; it is probe_media_info that turns it into
    // an error.
    return info;
}

void probe_media_info(Sender<VideoJobEvent> events, std::filesystem::path ffprobe, std::filesystem::path video) {
    // The "--" ends the options, so a file name starting with a dash is still taken as the input.
    auto r = platform::run_process({ffprobe.native(), "-v", "error", "-print_format", "json", "-show_format",
                                    "-show_streams", "--", video.native()});
    if (!r) {
        events.send(video_event::AnalysisError{r.error().text});
    } else if (r->exit_code != 0) {
        // The message is shown as a single text, so trailing line ends are cut: "bad file\r\n"
        // becomes "bad file". If nothing remains, a fixed text takes its place.
        std::string err = r->err;
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
        events.send(video_event::AnalysisError{
            err.empty() ? std::string(tr("ffprobe a echoue", "ffprobe failed")) : err});
    } else if (auto info = parse_ffprobe_json(r->out); !info) {
        events.send(video_event::AnalysisError{std::string(tr("rapport ffprobe illisible", "unreadable ffprobe report"))});
    } else if (!info->video) {
        events.send(video_event::AnalysisError{std::string(tr("aucun flux video", "no video stream"))});
    } else {
        events.send(video_event::Media{std::move(*info)});
    }
    request_repaint();
}

void detect_encoders(Sender<VideoJobEvent> events, std::filesystem::path ffmpeg) {
    static constexpr const char* kCandidates[] = {"h264_nvenc", "hevc_nvenc", "h264_amf", "hevc_amf",
                                                  "h264_qsv",   "hevc_qsv",   "h264_vaapi", "hevc_vaapi"};
    // This starts out empty and is sent even when ffmpeg can't be run, so the receiver gets an
    // answer with no encoders instead of none at all.
    video_event::Encoders found;
    auto listed = platform::run_process({ffmpeg.native(), "-hide_banner", "-encoders"});
    if (listed && listed->exit_code == 0) {
        for (const char* name : kCandidates) {
            // The spaces on both sides match the name as a whole word in the listing, not as part
            // of a longer one.
            if (listed->out.find(std::string(" ") + name + " ") == std::string::npos) continue;
            // Usable: encodes one small test frame.
            auto t = platform::run_process({ffmpeg.native(), "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                            "color=c=black:s=256x256:d=0.04", "-frames:v", "1", "-c:v", name, "-f",
                                            "null", "-"});
            // The listing only tells what ffmpeg was built with; the trial's exit code tells
            // whether the encoder works on this machine.
            if (t && t->exit_code == 0) found.names.emplace_back(name);
        }
    }
    auto hw = platform::run_process({ffmpeg.native(), "-hide_banner", "-hwaccels"});
    if (hw && hw->exit_code == 0) {
        // The lines after "Hardware acceleration methods:".
        const std::size_t colon = hw->out.find(':');
        if (colon != std::string::npos)
            for (char c : hw->out.substr(colon + 1))
                if (c != '\n' && c != '\r' && c != ' ') found.hw_decode = true;
    }
    events.send(std::move(found));
    request_repaint();
}

}  // namespace tf
