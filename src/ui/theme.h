#pragma once
// The two themes of the interface: a plain type the configuration records and the style
// module applies.
#include <cstdint>

namespace tf {

enum class Theme : std::uint8_t { Dark = 0, Light = 1 };

}  // namespace tf
