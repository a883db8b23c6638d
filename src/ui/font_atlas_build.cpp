#include "ui/font_atlas_build.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "imgui_freetype.h"
#include "imgui_internal.h"
#include "platform/font_faces.h"
#include "ui/font_registry.h"

namespace tf::fonts_internal {

namespace {

// The sizes in points the windows and panels draw at besides the text-style sizes (tab and
// session names, badges, section titles, the palette's, panels' and editor's details): in
// the first build, so that opening a window waits for no rebuild.
// `first_frame`: the main window or the About window shown at start draws it in its first
// frames, so a start builds it first (fonts_build_first_then_all).
struct DrawnSize {
    FontFamily family;
    float points;
    bool first_frame = false;
};
constexpr DrawnSize kDrawnSizes[] = {
    {FontFamily::Proportional, 10.0f},       {FontFamily::Proportional, 11.0f}, {FontFamily::Proportional, 11.5f, true},
    {FontFamily::Proportional, 12.0f, true}, {FontFamily::Proportional, 12.5f}, {FontFamily::Proportional, 13.0f},
    {FontFamily::SansMedium, 13.0f, true},   {FontFamily::SansSemiBold, 12.5f}, {FontFamily::SansSemiBold, 13.0f},
    {FontFamily::SansSemiBold, 14.0f, true}, {FontFamily::MonoMedium, 10.0f},   {FontFamily::MonoMedium, 10.5f, true},
    {FontFamily::MonoMedium, 11.0f, true},   {FontFamily::MonoMedium, 11.5f},   {FontFamily::MonoMedium, 12.0f, true},
    {FontFamily::MonoMedium, 12.5f, true},   {FontFamily::Monospace, 11.0f},
};
constexpr float kMaxRasterPixels = 160.0f;
// Largest atlas surface accepted (4096 x 4096): beyond it every font is rasterised smaller
// and drawn scaled up (ImFont::Scale), so an extreme font size or zoom cannot make a
// texture the GPU refuses.
constexpr int kMaxAtlasSide = 4096;
constexpr double kMaxAtlasArea = 4096.0 * 4096.0;
// ImGui's packer has 32768 rows of at most 4096 pixels and fails silently (writing out of
// bounds) beyond: a first build is only tried when the generous estimate stays far below.
constexpr double kSafeAtlasArea = 4096.0 * 16384.0;

void copy_missing_glyphs(ImFont* dst, const ImFont* carrier, std::vector<bool>& have) {
    const float shift = std::round(dst->Ascent) - std::round(carrier->Ascent);
    for (const ImFontGlyph& g : carrier->Glyphs) {
        if (have[g.Codepoint]) continue;
        have[g.Codepoint] = true;
        dst->AddGlyph(nullptr, static_cast<ImWchar>(g.Codepoint), g.X0, g.Y0 + shift, g.X1, g.Y1 + shift, g.U0, g.V0,
                      g.U1, g.V1, g.AdvanceX);
        dst->Glyphs.back().Colored = g.Colored;
    }
}

// Generous estimate of the atlas surface for glyphs of `px` pixels.
double glyph_surface(int count, float px) {
    const double box = 1.3 * px + 3.0;
    return count * box * box;
}

// Asks the system for faces of the pending characters and adds them to the faces in use
// (the characters of a face already in use join its list).
void resolve_pending_chars() {
    Registry& r = reg();
    if (r.scripts.pending.empty()) return;
    std::vector<platform::SystemFace> found = platform::faces_for_chars(r.scripts.pending);
    r.scripts.pending.clear();
    for (platform::SystemFace& f : found) {
        auto same = std::find_if(r.scripts.faces.begin(), r.scripts.faces.end(),
                                 [&](const platform::SystemFace& g) { return g.file == f.file && g.index == f.index; });
        if (same == r.scripts.faces.end()) {
            r.scripts.faces.push_back(std::move(f));
            continue;
        }
        same->chars.insert(same->chars.end(), f.chars.begin(), f.chars.end());
        std::sort(same->chars.begin(), same->chars.end());
    }
    r.scripts.ranges.clear();
    for (const platform::SystemFace& f : r.scripts.faces) r.scripts.ranges.push_back(ranges_of(f.chars));
}

// The glyph ranges of the next build: the start ranges and the extra characters for the
// own faces; for each fallback face, the characters that reach it in some family's order
// (the faces before it lack them).
void compute_ranges() {
    Registry& r = reg();
    std::vector<char32_t> chars;
    for (const ImWchar* q = start_glyph_ranges(); q[0]; q += 2)
        for (char32_t c = q[0]; c <= q[1]; ++c) chars.push_back(c);
    for (char32_t c : r.extra_chars)
        if (!in_ranges(start_glyph_ranges(), c)) chars.push_back(c);
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());

    std::map<Face, std::vector<char32_t>> reaching;
    auto find_reaching = [&] {
        reaching.clear();
        for (int fi = 0; fi < kFontFamilyCount; ++fi) {
            const auto family = static_cast<FontFamily>(fi);
            const std::vector<Face> own = own_faces(family);
            for (char32_t c : chars) {
                bool got = std::any_of(own.begin(), own.end(), [&](Face face) { return face_has(face, c); });
                for (Face face : fallback_faces(family)) {
                    if (got) break;
                    reaching[face].push_back(c);
                    got = face == Face::Emoji || face_has(face, c);
                }
            }
        }
    };
    find_reaching();
    // A character left to the emoji face may be one it lacks too (its coverage is not read
    // beforehand): the replacement glyph comes with it, so such a character never draws as '?'.
    if (reaching.contains(Face::Emoji) && !std::binary_search(chars.begin(), chars.end(), kReplacementChar)) {
        chars.insert(std::upper_bound(chars.begin(), chars.end(), kReplacementChar), kReplacementChar);
        find_reaching();
    }
    r.own_ranges = ranges_of(chars);
    r.carrier_ranges.clear();
    r.carrier_chars.clear();
    for (auto& [face, list] : reaching) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        r.carrier_ranges[face] = ranges_of(list);
        r.carrier_chars[face] = static_cast<int>(list.size());
    }
}

// How many characters of the own ranges a family's own faces have.
int own_glyph_count(FontFamily family) {
    const std::vector<Face> own = own_faces(family);
    int n = 0;
    for (const ImWchar* q = reg().own_ranges.data(); q[0]; q += 2)
        for (char32_t c = q[0]; c <= q[1]; ++c)
            n += std::any_of(own.begin(), own.end(), [&](Face face) { return face_has(face, c); });
    return n;
}

// One build of the atlas with the fonts `wanted` and every raster size multiplied by
// `shrink`. Reads only `plan` (no registry): it may run on a worker.
std::vector<BuiltFont> build_atlas(ImFontAtlas* atlas, const BuildPlan& plan, const std::vector<Wanted>& wanted,
                                   float shrink) {
    const float ppp = plan.ppp;
    atlas->Clear();
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // The height stays a power of two (the toolkit's default), as the width is: the font
    // texture then samples like every other texture and is uploaded once (ui/texture.h).
    atlas->TexGlyphPadding = 1;
    std::vector<BuiltFont> fonts;

    auto add_face = [&](Face face, float raster_px, bool merge, const std::string& label,
                        const ImWchar* ranges) -> ImFont* {
        const auto known = plan.faces.find(face);
        if (known == plan.faces.end() || !known->second.present()) return nullptr;
        const FaceData& d = known->second;
        ImFontConfig cfg;
        cfg.FontData = const_cast<void*>(d.data);
        cfg.FontDataSize = d.size;
        cfg.FontDataOwnedByAtlas = false;
        cfg.SizePixels = raster_px;
        cfg.GlyphRanges = ranges;
        cfg.MergeMode = merge;
        cfg.FontBuilderFlags = d.builder_flags;
        const std::string name =
            label + " " + face_name(face) + " " + std::to_string(static_cast<int>(raster_px)) + "px";
        std::snprintf(cfg.Name, sizeof cfg.Name, "%s", name.c_str());
        return atlas->AddFont(&cfg);
    };

    std::vector<float> raster(wanted.size()), draw_scale(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const float want_px = std::max(wanted[i].size_points * ppp, 1.0f);
        raster[i] = std::max(std::round(std::min(want_px, kMaxRasterPixels) * shrink), 1.0f);
        draw_scale[i] = want_px / raster[i];
        ImFont* font = nullptr;
        for (Face face : own_faces(wanted[i].family)) {
            ImFont* added =
                add_face(face, raster[i], font != nullptr, font_family_name(wanted[i].family), plan.own_ranges.data());
            if (!font) font = added;
        }
        fonts.push_back({wanted[i].family, wanted[i].size_points, font});
    }
    // Carriers of the fallback faces: one per face and raster size, holding the characters
    // that reach the face; a face no character reaches is not added (nor read).
    std::map<std::pair<Face, int>, ImFont*> carriers;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        for (Face face : fallback_faces(wanted[i].family)) {
            const auto key = std::make_pair(face, static_cast<int>(raster[i]));
            const auto ranges = plan.carrier_ranges.find(face);
            if (carriers.count(key)) continue;
            carriers[key] = ranges == plan.carrier_ranges.end()
                                ? nullptr
                                : add_face(face, raster[i], false, "fallback", ranges->second.data());
        }
    // Carriers of the system faces found for other scripts: only their characters, only at
    // the sizes those were drawn at.
    std::map<std::pair<std::size_t, int>, ImFont*> script_carriers;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!plan.script_sizes.contains(size_key(wanted[i].size_points))) continue;
        for (std::size_t f = 0; f < plan.scripts.size(); ++f) {
            const auto key = std::make_pair(f, static_cast<int>(raster[i]));
            if (script_carriers.count(key)) continue;
            const BuildPlan::Script& script = plan.scripts[f];
            ImFont* carrier = nullptr;
            if (script.data.present()) {
                ImFontConfig cfg;
                cfg.FontData = const_cast<void*>(script.data.data);
                cfg.FontDataSize = script.data.size;
                cfg.FontDataOwnedByAtlas = false;
                cfg.FontNo = script.index;
                cfg.SizePixels = raster[i];
                cfg.GlyphRanges = script.ranges.data();
                cfg.FontBuilderFlags = kTextFlags;
                std::snprintf(cfg.Name, sizeof cfg.Name, "script %zu %dpx", f, static_cast<int>(raster[i]));
                carrier = atlas->AddFont(&cfg);
            }
            script_carriers[key] = carrier;
        }
    }
    atlas->Build();

    std::vector<bool> have(IM_UNICODE_CODEPOINT_MAX + 1);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        ImFont* font = fonts[i].font;
        if (!font) continue;
        font->Scale = draw_scale[i];
        std::fill(have.begin(), have.end(), false);
        for (const ImFontGlyph& g : font->Glyphs) have[g.Codepoint] = true;
        for (Face face : fallback_faces(fonts[i].family)) {
            const ImFont* carrier = carriers[std::make_pair(face, static_cast<int>(raster[i]))];
            if (carrier) copy_missing_glyphs(font, carrier, have);
        }
        for (std::size_t f = 0; f < plan.scripts.size(); ++f) {
            const auto at = script_carriers.find(std::make_pair(f, static_cast<int>(raster[i])));
            if (at != script_carriers.end() && at->second) copy_missing_glyphs(font, at->second, have);
        }
        for (char32_t c : plan.zero_width) {
            if (have[c]) continue;
            font->AddGlyph(nullptr, static_cast<ImWchar>(c), 0, 0, 0, 0, 0, 0, 0, 0, 0.0f);
        }
        font->FallbackChar = static_cast<ImWchar>(-1);  // choose again: U+FFFD may be copied in
        font->BuildLookupTable();
    }
    return fonts;
}

}  // namespace

std::vector<BuiltFont> build_fonts(ImFontAtlas* atlas, const BuildPlan& plan, const std::vector<Wanted>& wanted) {
    float shrink = plan.shrink;
    atlas->TexDesiredWidth = 0;
    std::vector<BuiltFont> fonts;
    for (int attempt = 0; attempt < 5; ++attempt) {
        fonts = build_atlas(atlas, plan, wanted, shrink);
        if (atlas->TexWidth <= kMaxAtlasSide && atlas->TexHeight <= kMaxAtlasSide) break;
        if (atlas->TexWidth < kMaxAtlasSide) {
            atlas->TexDesiredWidth = kMaxAtlasSide;
            continue;
        }
        const double area = static_cast<double>(atlas->TexWidth) * atlas->TexHeight;
        shrink *= static_cast<float>(std::sqrt(kMaxAtlasArea / area) * 0.97);
    }
    return fonts;
}

std::shared_ptr<const BuildPlan> plan_build(const FontBuildParams& p) {
    Registry& r = reg();
    auto plan = std::make_shared<BuildPlan>();
    const float ppp = std::isfinite(p.pixels_per_point) && p.pixels_per_point > 0 ? p.pixels_per_point : 1.0f;
    r.params = p;
    r.params.pixels_per_point = ppp;
    r.sizes = text_sizes(p.font_size);
    r.requests_changed = false;
    resolve_pending_chars();
    compute_ranges();
    r.glyphs_changed = false;
    ++r.generation;
    plan->ppp = ppp;

    // Every family at every text-style size (the body font first: font 0 of the atlas is
    // ImGui's fallback), then the extra requested sizes.
    auto want = [](std::vector<Wanted>& list, FontFamily f, float size) {
        for (const Wanted& w : list)
            if (w.family == f && same_size(w.size_points, size)) return;
        list.push_back({f, size});
    };
    const float style_sizes[] = {r.sizes.body, r.sizes.small, r.sizes.monospace, r.sizes.heading};
    for (int f = 0; f < kFontFamilyCount; ++f)
        for (float s : style_sizes) want(plan->every_font, static_cast<FontFamily>(f), s);
    for (const DrawnSize& d : kDrawnSizes) want(plan->every_font, d.family, d.points);
    for (const auto& q : r.requests) want(plan->every_font, q.first, q.second);
    // The main window's first frames, and the About window shown at start (unless turned
    // off) with the title of any dialog: the body font first here too.
    want(plan->first_fonts, FontFamily::Proportional, r.sizes.body);
    want(plan->first_fonts, FontFamily::Proportional, r.sizes.small);
    want(plan->first_fonts, FontFamily::Proportional, r.sizes.heading);
    want(plan->first_fonts, FontFamily::SansSemiBold, r.sizes.body);
    want(plan->first_fonts, FontFamily::SansSemiBold, r.sizes.small);
    for (const DrawnSize& d : kDrawnSizes)
        if (d.first_frame) want(plan->first_fonts, d.family, d.points);

    plan->own_ranges = r.own_ranges;
    plan->carrier_ranges = r.carrier_ranges;
    for (int f = 0; f < kFontFamilyCount; ++f)
        for (Face face : own_faces(static_cast<FontFamily>(f))) plan->faces.emplace(face, face_data(face));
    for (const auto& entry : r.carrier_ranges) plan->faces.emplace(entry.first, face_data(entry.first));
    for (std::size_t f = 0; f < r.scripts.faces.size(); ++f) {
        const std::vector<unsigned char>& bytes = file_bytes(r.scripts.faces[f].file);
        plan->scripts.push_back({FaceData{bytes.data(), static_cast<int>(bytes.size()), kTextFlags},
                                 r.scripts.faces[f].index, r.scripts.ranges[f]});
    }
    plan->script_sizes = r.scripts.sizes;
    plan->zero_width = r.zero_width;

    // Estimated surface of every font at full size: own faces per font, fallback faces once
    // per size. The first fonts are rasterised at the same sizes as the rest.
    int own_count[kFontFamilyCount];
    for (int f = 0; f < kFontFamilyCount; ++f) own_count[f] = own_glyph_count(static_cast<FontFamily>(f));
    double surface = 0.0;
    std::map<std::pair<Face, int>, bool> carriers;
    for (const Wanted& w : plan->every_font) {
        const float px = std::min(std::max(w.size_points * ppp, 1.0f), kMaxRasterPixels);
        surface += glyph_surface(own_count[static_cast<int>(w.family)], px);
        for (Face face : fallback_faces(w.family)) {
            const auto key = std::make_pair(face, static_cast<int>(std::round(px)));
            if (!carriers[key]) surface += glyph_surface(r.carrier_chars[face], px);
            carriers[key] = true;
        }
        if (r.scripts.sizes.contains(size_key(w.size_points)))
            for (const platform::SystemFace& f : r.scripts.faces)
                surface += glyph_surface(static_cast<int>(f.chars.size()), px);
    }
    plan->shrink = surface > kSafeAtlasArea ? static_cast<float>(std::sqrt(kSafeAtlasArea / surface)) : 1.0f;
    return plan;
}

}  // namespace tf::fonts_internal
