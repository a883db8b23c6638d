#pragma once
// Small stored enumerations of the pane model and the pane views. Values are stored
// in the configuration file by variant name.
#include <cstdint>

namespace tf {

enum class PaneSide : std::uint8_t { Left = 0, Right = 1 };
enum class SortColumn : std::uint8_t { Name = 0, Extension = 1, Size = 2, Modified = 3 };
enum class SortOrder : std::uint8_t { Asc = 0, Desc = 1 };
enum class ViewMode : std::uint8_t { List = 0, Icons = 1, LargeIcons = 2 };

inline int side_index(PaneSide s) { return s == PaneSide::Left ? 0 : 1; }
inline PaneSide other_side(PaneSide s) { return s == PaneSide::Left ? PaneSide::Right : PaneSide::Left; }

}  // namespace tf
