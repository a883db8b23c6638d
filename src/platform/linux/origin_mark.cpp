#include "platform/origin_mark_system.h"

namespace tf::platform {

// Linux keeps no mark of where a file came from.
std::optional<std::string> system_read_origin_mark(const std::filesystem::path&) { return std::nullopt; }
Result<void> system_write_origin_mark(const std::filesystem::path&, std::string_view) { return {}; }

}  // namespace tf::platform
