// ffprobe's JSON report of an input, as the video probe reads it: every input gives media
// or a failure text, never an exception.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "video/media_probe.h"

namespace tf::fuzz {

int ffprobe_report(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    auto media = read_media_report(text, "probe error text", "/videos/input.mkv", size);
    if (media) check(media->width > 0, "media without a width");
    (void)read_frame_rate(text);  // a rate or none
    return 0;
}

}  // namespace tf::fuzz
