/*
 * Finds out by running ffmpeg which hardware encoders work on this machine, and turns a job's
 * choice into an encoder name. Detection reads the encoder list, runs a short encode for each name
 * found, then reads the decoding list, and the worker body sends the result as one event. The
 * tests run in parallel but write to separate slots, which are read only after the threads are
 * joined. Choosing a name starts no process: it relies on the list of usable encoders it is given.
 */
#include "video/encoders.h"

#include <algorithm>
#include <array>

#include "platform/thread.h"
#include "util/repaint.h"

namespace tf {
namespace {

// The lines of a text split at "\n", a "\r" before it dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text, which must outlive them. A newline at the very end
    // adds no empty line: "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

bool has_word(std::string_view line, std::string_view word) {
    constexpr std::string_view kSpace = " \t\f\v\r";
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t b = line.find_first_not_of(kSpace, i);
        if (b == std::string_view::npos) break;
        std::size_t e = line.find_first_of(kSpace, b);
        if (e == std::string_view::npos) e = line.size();
        // Whole words are compared, so a longer name that merely contains the one sought does not
        // match.
        if (line.substr(b, e - b) == word) return true;
        i = e;
    }
    return false;
}

}  // namespace

std::vector<std::string> listed_hardware_encoders(std::string_view encoder_list) {
    std::vector<std::string> names;
    for (std::string_view line : lines_of(encoder_list))
        for (std::string_view candidate : kHardwareEncoders)
            if (has_word(line, candidate)) names.emplace_back(candidate);
    return names;
}

bool hwaccels_offer_auto(std::string_view hwaccel_list) {
    const auto lines = lines_of(hwaccel_list);
    return std::any_of(lines.begin(), lines.end(), [](std::string_view l) { return trim_ascii(l) == "auto"; });
}

std::vector<std::string> test_encode_arguments(std::string_view encoder) {
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
    // Quick Sync gets its device created explicitly, under the name "hw", which the next option
    // hands to the filters.
    if (encoder.ends_with("_qsv")) {
        for (const char* a : {"-init_hw_device", "qsv=hw", "-filter_hw_device", "hw"}) args.emplace_back(a);
    }
    // The input is a generated black picture, so the test needs no media file; "-c:v" comes last
    // because the encoder name must follow it.
    for (const char* a : {"-f", "lavfi", "-i", "color=c=black:s=320x240:r=30", "-frames:v", "2", "-c:v"})
        args.emplace_back(a);
    args.emplace_back(encoder);
    // The null format discards the encoded frames: only the exit code matters.
    for (const char* a : {"-f", "null", "-"}) args.emplace_back(a);
    return args;
}

std::optional<std::string> probe_encoder(const std::filesystem::path& ffmpeg, const std::string& encoder,
                                         std::chrono::milliseconds timeout) {
    auto r = run_hidden_command(ffmpeg, test_encode_arguments(encoder), timeout);
    // Being listed shows only that ffmpeg was built with the encoder; a clean exit shows that it
    // runs here.
    if (r && !r->signaled && r->exit_code == 0) return encoder;
    return std::nullopt;
}

EncoderDetection run_encoder_detection(const std::filesystem::path& ffmpeg, std::chrono::milliseconds timeout) {
    EncoderDetection detection;
    std::vector<std::string> listed;
    if (auto list = run_hidden_command(ffmpeg, {"-hide_banner", "-encoders"}, timeout))
        listed = listed_hardware_encoders(list->out);
    // Every test at once, each on its own thread; a thread that cannot start is a failed test.
    std::vector<std::optional<std::string>> results(listed.size());
    {
        std::vector<platform::ScopedThread> tests;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            // i is captured by value because the loop changes it while threads run. The rest is by
            // reference, which holds since the joins come before those locals go away; results
            // already has its final size, so no slot moves.
            auto t = platform::ScopedThread::start([&, i] { results[i] = probe_encoder(ffmpeg, listed[i], timeout); });
            if (t) tests.push_back(std::move(*t));
        }
        for (auto& t : tests) t.join();
    }
    // Slots follow the listing, so the usable names keep that order whichever test ends first.
    for (auto& r : results)
        if (r) detection.usable_encoders.push_back(std::move(*r));
    if (auto hw = run_hidden_command(ffmpeg, {"-hide_banner", "-hwaccels"}, timeout))
        detection.hwaccel_auto = hwaccels_offer_auto(hw->out);
    return detection;
}

void detect_encoders(Sender<VideoJobEvent> events, std::filesystem::path ffmpeg, std::chrono::milliseconds timeout) {
    events.send(video_event::EncodersDetected{run_encoder_detection(ffmpeg, timeout)});
    // Asked for after the send, so that the repaint can find the event.
    request_repaint();
}

std::string choose_video_encoder(bool hevc, VideoEncoderChoice choice, const std::vector<std::string>& usable) {
    const std::string codec = hevc ? "hevc" : "h264";
    switch (choice) {
        case VideoEncoderChoice::Automatic:
            // With hevc and usable names "h264_amf" and "hevc_qsv", "hevc_amf" and "hevc_nvenc"
            // are missed and "hevc_qsv" is returned.
            for (const char* family : {"amf", "nvenc", "qsv", "mf"}) {
                const std::string name = codec + "_" + family;
                if (std::find(usable.begin(), usable.end(), name) != usable.end()) return name;
            }
            return hevc ? "libx265" : "libx264";
        // A family chosen by name is returned without a look at usable; only Automatic consults
        // it.
        case VideoEncoderChoice::Amf: return codec + "_amf";
        case VideoEncoderChoice::Nvenc: return codec + "_nvenc";
        case VideoEncoderChoice::Qsv: return codec + "_qsv";
        case VideoEncoderChoice::MediaFoundation: return codec + "_mf";
        case VideoEncoderChoice::Software: break;
    }
    return hevc ? "libx265" : "libx264";
}

}  // namespace tf
