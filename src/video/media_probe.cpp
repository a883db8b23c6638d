/*
 * Runs ffprobe on an input and condenses its JSON report into a MediaInfo. The worker passes both
 * output texts to the report reader, which checks the nesting, parses, reads the container's
 * fields and then walks the streams. Small typed readers replace missing or mistyped fields by
 * defaults, so the reader fails only on an unreadable report or when no usable video width was
 * found. Whatever the outcome, it becomes one event on the job's channel.
 */
#include "video/media_probe.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "util/repaint.h"

namespace tf {
namespace {

using nlohmann::json;

// The failure text in read_media_report spells out 128 in both languages; change them together.
constexpr std::size_t kMaxDepth = 128;

// The line and column (from 1) of the first place where arrays and objects nest deeper
// than `kMaxDepth`, strings skipped; nullopt when they never do.
std::optional<std::pair<std::size_t, std::size_t>> too_deep_at(std::string_view text) {
    std::size_t depth = 0, line = 1, col = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        ++col;
        if (c == '\n') {
            ++line;
            col = 0;
        }
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return std::pair{line, col};
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for a depth above zero keeps a stray closing bracket from wrapping the
            // unsigned counter; such text is left for the parser to reject.
            --depth;
        }
    }
    return std::nullopt;
}

// The pointer refers into the parsed document and is valid only while that document lives. A value
// that is not an object gives null, so lookups need no type check beforehand.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string string_or(const json& object, const char* key, std::string fallback) {
    const json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

// A JSON number that is a non-negative integer: its low 32 bits; anything else 0.
std::uint32_t dimension(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_number_integer()) return 0;
    if (v->is_number_unsigned()) return static_cast<std::uint32_t>(v->get<std::uint64_t>());
    const std::int64_t i = v->get<std::int64_t>();
    return i < 0 ? 0 : static_cast<std::uint32_t>(i);
}

// The report carries bit rates as strings. A missing field, another type or text such as "N/A"
// gives 0, which the rest of the code takes as unknown.
std::uint64_t bit_rate_of(const json& object) {
    const json* v = member(object, "bit_rate");
    if (!v || !v->is_string()) return 0;
    return parse_unsigned(v->get_ref<const std::string&>()).value_or(0);
}

// Accepts a JSON number or a numeric string; 0 stands for an unknown duration, for which the size
// estimate returns nothing.
double duration_of(const json& format) {
    const json* v = member(format, "duration");
    if (!v) return 0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return parse_decimal(v->get_ref<const std::string&>()).value_or(0);
    return 0;
}

bool is_cover_picture(const json& stream) {
    const json* disposition = member(stream, "disposition");
    if (!disposition) return false;
    const json* pic = member(*disposition, "attached_pic");
    return pic && pic->is_number() && pic->get<double>() != 0;
}

}  // namespace

std::vector<std::string> probe_arguments(const std::filesystem::path& input) {
    return {"-v", "error", "-show_format", "-show_streams", "-print_format", "json", tool_path_arg(input)};
}

// "30000/1001" gives about 29.97 and "25" gives 25. For "0/0" the zero denominator returns the
// numerator, 0, which the caller discards because it is not positive.
std::optional<double> read_frame_rate(std::string_view text) {
    text = trim_ascii(text);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return parse_decimal(text);
    const double num = parse_decimal(trim_ascii(text.substr(0, slash))).value_or(0);
    const auto den = parse_decimal(trim_ascii(text.substr(slash + 1)));
    if (den && *den > 0) return num / *den;
    return num;
}

[[nodiscard]] std::expected<MediaInfo, std::string> read_media_report(std::string_view out, std::string_view err,
                                                                      const std::filesystem::path& input,
                                                                      std::uint64_t size) {
    json root;
    // Checked before parsing, so the parser never receives a text nested beyond the limit.
    if (auto deep = too_deep_at(out)) {
        return std::unexpected(fmt::format(
            "{} ({})",
            fmt::format("{} {}, {} {}",
                        tr("imbrication de plus de 128 niveaux a la ligne", "nesting deeper than 128 levels at line"),
                        deep->first, tr("colonne", "column"), deep->second),
            trim_ascii(err)));
    }
    try {
        root = json::parse(out);
    } catch (const std::exception& e) {
        // parse_error, and out_of_range for a number beyond a double's range.
        return std::unexpected(fmt::format("{} ({})", e.what(), trim_ascii(err)));
    }
    MediaInfo info;
    info.path = input;
    // A null JSON value stands in for a missing "format" object: each lookup in it finds nothing,
    // giving "?" as the format name and 0 as the duration.
    static const json kNone;
    const json* format_ptr = member(root, "format");
    const json& format = format_ptr ? *format_ptr : kNone;
    info.format_name = string_or(format, "format_name", "?");
    info.duration = duration_of(format);

    bool have_video = false;
    if (const json* streams = member(root, "streams"); streams && streams->is_array()) {
        for (const json& s : *streams) {
            const std::string type = string_or(s, "codec_type", "");
            if (type == "video") {
                // The first video stream that is not a cover picture is the one encoded.
                if (have_video || is_cover_picture(s)) continue;
                have_video = true;
                info.video_codec = string_or(s, "codec_name", "?");
                info.width = dimension(s, "width");
                info.height = dimension(s, "height");
                info.pix_fmt = string_or(s, "pix_fmt", "?");
                info.bit_rate = bit_rate_of(s);
                // The average rate is used whenever it is a string; `r_frame_rate` serves only
                // when it is not.
                const json* avg = member(s, "avg_frame_rate");
                const json* rf = member(s, "r_frame_rate");
                std::string rate_text;
                if (avg && avg->is_string()) rate_text = avg->get<std::string>();
                else if (rf && rf->is_string()) rate_text = rf->get<std::string>();
                if (auto rate = read_frame_rate(rate_text); rate && *rate > 0) info.frame_rate = *rate;
                // This is the stream's number among all streams of the file, as the "0:N" map of
                // the ffmpeg command needs it.
                if (const json* index = member(s, "index"); index && index->is_number_unsigned())
                    info.video_stream_index = static_cast<std::uint32_t>(index->get<std::uint64_t>());
            } else if (type == "audio") {
                AudioTrack track;
                track.codec = string_or(s, "codec_name", "?");
                if (const json* tags = member(s, "tags")) track.language = string_or(*tags, "language", "");
                track.channels = dimension(s, "channels");
                // Keeps the codec of the first audio track. The list keeps the report's order,
                // which is also how ffmpeg counts in "0:a:N".
                if (info.audio_codec.empty()) info.audio_codec = track.codec;
                info.audio_tracks.push_back(std::move(track));
            }
        }
    }
    info.size = size;
    // The stream's own rate is preferred, so this fallback to the container's overall rate has to
    // follow the loop over the streams.
    if (info.bit_rate == 0) info.bit_rate = bit_rate_of(format);
    // Width 0 also covers a file with no video stream or with cover pictures only. The error text
    // is then just the input's path.
    if (info.width == 0) return std::unexpected(path_display(input));
    return info;
}

// The exit code is not looked at: the report decides. If ffprobe fails and prints nothing, parsing
// the empty text fails and the message quotes its standard error.
void probe_media_info(Sender<VideoJobEvent> events, std::filesystem::path ffprobe, std::filesystem::path input,
                      std::chrono::milliseconds timeout) {
    // Whatever throws on the way, the job gets its one Probed or ProbeFailed.
    std::optional<VideoJobEvent> result;
    try {
        auto run = run_hidden_command(ffprobe, probe_arguments(input), timeout);
        if (!run) {
            result = video_event::ProbeFailed{run.error().text};
        } else {
            // A failed size lookup leaves 0 and does not fail the probe.
            std::uint64_t size = 0;
            if (auto st = platform::stat_info(input)) size = st->size;
            auto media = read_media_report(run->out, run->err, input, size);
            if (media) result = video_event::Probed{std::move(*media)};
            else result = video_event::ProbeFailed{std::move(media.error())};
        }
    } catch (const std::exception& e) {
        result = video_event::ProbeFailed{
            fmt::format("{} ({})", tr("l'analyse du fichier a echoue", "the analysis of the file failed"), e.what())};
    } catch (...) {
        result = video_event::ProbeFailed{
            std::string(tr("l'analyse du fichier a echoue", "the analysis of the file failed"))};
    }
    // Each path above has set `result`, so the dereference holds. The repaint is requested after
    // the send, when the event is already on its way.
    events.send(std::move(*result));
    request_repaint();
}

}  // namespace tf
