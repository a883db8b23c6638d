#pragma once
// Finding the optional start path among the command-line arguments.
#include <optional>
#include <span>
#include <string>

namespace tf {

// The first argument (after the program's name, each UTF-8 text) that names something existing,
// links followed, kept exactly as written. Arguments starting with "-" are paths too.
std::optional<std::string> find_start_path(std::span<const char* const> argv);

}  // namespace tf
