#pragma once
// The record signatures of the zip format, shared by our reader and writer.
#include <cstdint>

namespace tf::zip_format {

inline constexpr std::uint32_t kEndSig = 0x06054b50;
inline constexpr std::uint32_t kEnd64Sig = 0x06064b50;
inline constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
inline constexpr std::uint32_t kCentralSig = 0x02014b50;
inline constexpr std::uint32_t kLocalSig = 0x04034b50;

}  // namespace tf::zip_format
