// What the encoder detection reads of ffmpeg's lists, and the test encode it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/encoders.h"

namespace tf {
namespace {

// Canned ffmpeg output goes through the two list readers, and the test encode is checked as a list
// of arguments, so the expected results do not depend on the machine. Encoder names are matched as
// whole words against known candidates, and the hwaccel reader wants a trimmed line that is
// exactly auto.
TEST(EncoderList, NamesInLineOrderThenTableOrder) {
    const std::string list =
        " V....D h264_nvenc           NVIDIA NVENC H.264 encoder (codec h264)\n"
        " V....D libx264              libx264 H.264 (codec h264)\r\n"
        " V....D hevc_amf             AMD AMF HEVC encoder (codec hevc)\n"
        " V....D h264_amf h264_qsv    two on one line\n"
        " V....D h264_nvencx          not a whole word\n"
        " V....D hevc_vaapi           not a candidate\n";
    // libx264 and hevc_vaapi are dropped as no candidates and h264_nvencx as a longer word, while
    // both names on the shared line count.
    EXPECT_EQ(listed_hardware_encoders(list),
              (std::vector<std::string>{"h264_nvenc", "hevc_amf", "h264_amf", "h264_qsv"}));
    EXPECT_TRUE(listed_hardware_encoders(" V..... libx264 x\n V..... libx265 y\n").empty());
}

TEST(EncoderList, HwaccelsNeedALineThatIsAuto) {
    EXPECT_TRUE(hwaccels_offer_auto("Hardware acceleration methods:\nvdpau\n  auto  \r\n"));
    EXPECT_FALSE(hwaccels_offer_auto("Hardware acceleration methods:\nvdpau\ncuda\nvaapi\n"));
    EXPECT_FALSE(hwaccels_offer_auto("auto-ish\nnot auto\n"));
}

TEST(EncoderList, TestEncodeArguments) {
    EXPECT_EQ(test_encode_arguments("h264_nvenc"),
              (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "color=c=black:s=320x240:r=30", "-frames:v", "2", "-c:v", "h264_nvenc", "-f",
                                        "null", "-"}));
    // The device options start at index 4, right behind the first four arguments, where the
    // h264_nvenc list goes on with -f lavfi.
    const auto qsv = test_encode_arguments("hevc_qsv");
    EXPECT_EQ(std::vector<std::string>(qsv.begin() + 4, qsv.begin() + 8),
              (std::vector<std::string>{"-init_hw_device", "qsv=hw", "-filter_hw_device", "hw"}));
}

}  // namespace
}  // namespace tf
