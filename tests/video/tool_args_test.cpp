// The paths on the command lines of ffmpeg and ffprobe, as this system spells paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "util/path_compare.h"
#include "video/tools.h"

namespace tf {
namespace {

// Checks how input paths and program paths are spelled for the ffmpeg and ffprobe command lines.
// Each table row holds the result for both path syntaxes, and kLocalPathSyntax picks the column,
// so one build checks only its own. A bare name gains "./", while a path that already has a folder
// passes unchanged.
TEST(ToolArgs, PathsKeepTheirFolderAndBareNamesGetOne) {
    const bool drives = kLocalPathSyntax == PathSyntax::Drive;
    const struct {
        std::string path;
        std::string on_drives;  // tool_path_arg where paths have drives
        std::string on_slash;   // and where '/' alone separates
    } inputs[] = {
        {"C:\\Vid\xC3\xA9os\\\xE6\x9D\xB1\xE4\xBA\xAC.mp4", "C:\\Vid\xC3\xA9os\\\xE6\x9D\xB1\xE4\xBA\xAC.mp4",
         "./C:\\Vid\xC3\xA9os\\\xE6\x9D\xB1\xE4\xBA\xAC.mp4"},
        {"\\\\server\\share\\a.mkv", "\\\\server\\share\\a.mkv", "./\\\\server\\share\\a.mkv"},
        {"/srv/clip.mov", "/srv/clip.mov", "/srv/clip.mov"},
        {"D:clip.mov", "D:clip.mov", "./D:clip.mov"},
        {"clip Ã©tÃ©.mov", "./clip Ã©tÃ©.mov", "./clip Ã©tÃ©.mov"},
        {"-i.mp4", "./-i.mp4", "./-i.mp4"},
        {"http:x.mp4", "./http:x.mp4", "./http:x.mp4"},
    };
    // Without the prefix ffmpeg would take "-i.mp4" for an option and "http:x.mp4" for a protocol.
    for (const auto& c : inputs)
        EXPECT_EQ(tool_path_arg(path_from_utf8(c.path)), drives ? c.on_drives : c.on_slash) << c.path;

    // A backslash is an ordinary character where only '/' separates, so "tools\ffprobe.exe" counts
    // as a bare name there and gains the prefix, while "bin/ffmpeg" stays as it is.
    const struct {
        std::string program;
        std::string on_drives;
        std::string on_slash;
    } programs[] = {
        {"ffmpeg.exe", "./ffmpeg.exe", "./ffmpeg.exe"},
        {"C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe", "C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe",
         "./C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe"},
        {"tools\\ffprobe.exe", "tools\\ffprobe.exe", "./tools\\ffprobe.exe"},
        {"/usr/bin/ffmpeg", "/usr/bin/ffmpeg", "/usr/bin/ffmpeg"},
        {"bin/ffmpeg", "bin/ffmpeg", "bin/ffmpeg"},
    };
    for (const auto& c : programs)
        EXPECT_EQ(tool_program_arg(path_from_utf8(c.program)), drives ? c.on_drives : c.on_slash) << c.program;
}

}  // namespace
}  // namespace tf
