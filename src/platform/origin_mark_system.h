#pragma once
// What each system does for origin_mark.h; origin_mark.cpp gives a test's stand-ins first.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::platform {

std::optional<std::string> system_read_origin_mark(const std::filesystem::path& file);
Result<void> system_write_origin_mark(const std::filesystem::path& file, std::string_view mark);

}  // namespace tf::platform
