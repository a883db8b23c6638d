#pragma once
// Whether two paths lie on one file system (the same device): the Linux cases that move
// across file systems check where their folders are with it.
#include <sys/stat.h>

#include <filesystem>

inline bool same_fs(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}
