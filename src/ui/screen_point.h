#pragma once
// A point in the toolkit's screen units as plain data: a header that keeps positions (a
// panel region, where a row starts) names this instead of the toolkit's vector and so
// does not include the toolkit. ui/item.h converts between the two.
namespace tf::ui {

struct ScreenPoint {
    float x = 0, y = 0;
};

}  // namespace tf::ui
