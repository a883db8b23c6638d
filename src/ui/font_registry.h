#pragma once
// The fonts module's registry (its interface is ui/fonts.h): what the current atlas holds,
// what was drawn and asked for since, and the atlas of every font being built on a worker.
// GUI thread only, but for the worker's own StagedBuild fields.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "imgui.h"
#include "platform/font_faces.h"
#include "platform/thread.h"
#include "ui/font_atlas_build.h"
#include "ui/fonts.h"
#include "util/latch.h"

namespace tf::fonts_internal {

// The atlas of every font, built on a worker while the first frames draw with the first
// fonts only.
struct StagedBuild {
    std::shared_ptr<const BuildPlan> plan;
    std::uint64_t generation = 0;  // of the plan: a later build makes this one stale
    ImFontAtlas* first_atlas = nullptr;
    std::unique_ptr<ImFontAtlas> atlas;
    std::vector<BuiltFont> fonts;
    std::atomic<bool> done{false};
    Latch go{1};                                   // counted down when the worker may build
    std::atomic<bool> dropped{false};              // a held worker let go by this builds nothing
    std::optional<platform::ScopedThread> worker;  // last: joined before the rest goes
    void release() { go.count_down(); }
    ~StagedBuild() {
        dropped.store(true, std::memory_order_release);
        release();
        if (worker) worker->join();
    }
};

// Characters no built face has, seen in drawn text, and the system faces that draw them.
struct ScriptGlyphs {
    std::set<char32_t> looked_up;              // every one asked for, drawable or not
    std::vector<char32_t> pending;             // not asked yet
    std::set<int> sizes;                       // sizes (points x 100) they were drawn at
    std::vector<platform::SystemFace> faces;   // the faces that draw them
    std::vector<std::vector<ImWchar>> ranges;  // glyph ranges of each face
};

struct Registry {
    bool built = false;
    const ImFontAtlas* atlas = nullptr;  // the atlas the fonts below live in
    const ImFont* first_font = nullptr;  // to notice an atlas cleared by someone else
    int font_count = 0;
    FontBuildParams params;
    TextSizes sizes;
    std::vector<BuiltFont> fonts;
    std::vector<std::pair<FontFamily, float>> requests;  // extra sizes asked for
    bool requests_changed = false;
    ScriptGlyphs scripts;
    // Characters of the base and emoji ranges outside the start ranges, drawn since the
    // start: every font of the next build has them.
    std::set<char32_t> extra_chars;
    // Zero-width characters drawn since the start: empty glyphs in every font of the next
    // build.
    std::set<char32_t> zero_width;
    // The glyph ranges of the last build: the own faces' (start ranges and extra_chars) and
    // each fallback face's (what the faces before it lack; a face left out is not added).
    std::vector<ImWchar> own_ranges;
    std::map<Face, std::vector<ImWchar>> carrier_ranges;
    std::map<Face, int> carrier_chars;  // how many characters each fallback face is asked for
    bool glyphs_changed = false;
    // This frame drew something the next build changes: a character the atlas lacks but
    // can have, or a size it lacks.
    bool frame_incomplete = false;
    ImFont* by_style[kTextStyleCount] = {};
    // The plan of the fonts built (its glyph ranges stay referenced by the atlas), counted.
    std::shared_ptr<const BuildPlan> plan;
    std::uint64_t generation = 0;
    // The atlas holds only the first fonts; the atlas of every font is on its way (staged)
    // and a frame asking for one of its fonts waits for it (need_every_font).
    bool first_fonts_only = false;
    bool need_every_font = false;
    std::unique_ptr<StagedBuild> staged;
    // The staged atlas, once it took the first atlas's place.
    std::unique_ptr<ImFontAtlas> own_atlas;
    const ImFontAtlas* replaced_atlas = nullptr;
};

// The one registry.
Registry& reg();

// The current context's atlas (none without a context).
ImFontAtlas* current_atlas();
// The registry describes `atlas` as it is now.
bool registry_valid(const ImFontAtlas* atlas);
// The registry describes `atlas` with `fonts`, built from `plan`.
void install_fonts(const ImFontAtlas* atlas, std::shared_ptr<const BuildPlan> plan, std::vector<BuiltFont> fonts,
                   bool first_fonts_only);

}  // namespace tf::fonts_internal
