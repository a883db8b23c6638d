#pragma once
// The fonts module's atlas builds (its interface is ui/fonts.h): a build is planned on the
// GUI thread from what was drawn and asked for so far, then made from that plan alone, so
// that a worker can build an atlas while the GUI thread draws with another one.
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "imgui.h"
#include "ui/font_faces.h"
#include "ui/fonts.h"

namespace tf::fonts_internal {

struct BuiltFont {
    FontFamily family;
    float size_points;
    ImFont* font;
};

struct Wanted {
    FontFamily family;
    float size_points;
};

// Everything one build reads, copied from the registry when the build is planned, so that
// a worker can build an atlas while the GUI thread draws with another one.
struct BuildPlan {
    float ppp = 1.0f;
    float shrink = 1.0f;              // raster sizes multiplied by it (an estimate of the whole atlas)
    std::vector<Wanted> every_font;   // every family at the text-style sizes, kDrawnSizes, requests
    std::vector<Wanted> first_fonts;  // those the first frames of the main window draw
    std::vector<ImWchar> own_ranges;
    std::map<Face, std::vector<ImWchar>> carrier_ranges;
    std::map<Face, FaceData> faces;  // the data of every face a build adds
    struct Script {
        FaceData data;
        int index = 0;
        std::vector<ImWchar> ranges;
    };
    std::vector<Script> scripts;
    std::set<int> script_sizes;  // points x 100
    std::set<char32_t> zero_width;
};

inline bool same_size(float a, float b) { return std::fabs(a - b) < 0.01f; }

// A size in points as a key: points x 100.
inline int size_key(float points) { return static_cast<int>(std::lround(points * 100.0f)); }

// Plans the next build from the registry (the characters and sizes asked for so far) for
// `params`: a build made from it describes the registry as it is now.
std::shared_ptr<const BuildPlan> plan_build(const FontBuildParams& params);

// Builds `wanted` into `atlas`: neither side past 4096, a tall atlas is first made wider,
// then smaller. Reads only `plan`: it may run on a worker.
std::vector<BuiltFont> build_fonts(ImFontAtlas* atlas, const BuildPlan& plan, const std::vector<Wanted>& wanted);

}  // namespace tf::fonts_internal
