#pragma once
// A stand-in for ffmpeg or ffprobe: an executable sh script of `body`, its folders made first.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/files.h"

inline void write_tool_script(const std::filesystem::path& p, const std::string& body) {
    std::filesystem::create_directories(p.parent_path());
    tf::test::write_file(p, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0755);
}
