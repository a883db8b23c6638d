#pragma once
// SVG documents of the rasteriser's cases: a 24 x 24 root with the given painting
// attributes around the given body.
#include <string>
#include <string_view>

namespace tf::lucide::test_docs {

inline std::string svg_doc(std::string_view root_attrs, std::string_view body) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" ") +
           std::string(root_attrs) + ">" + std::string(body) + "</svg>";
}

inline const std::string kStroked = "fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"2\"";
inline const std::string kRound = kStroked + " stroke-linecap=\"round\" stroke-linejoin=\"round\"";

}  // namespace tf::lucide::test_docs
