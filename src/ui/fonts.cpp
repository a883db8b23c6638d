/*
 * Hands out ImGui fonts by family and size, and notes what the current atlas lacks so that the
 * next build can add it. Lookups (font_for, named_font) and the text scan (fonts_note_text) read
 * one shared Registry, but trust its font pointers only after registry_valid has matched it with
 * the current atlas. What they miss goes into that registry as requested sizes or characters, with
 * flags that fonts_need_rebuild and fonts_frame_incomplete report. A build then runs plan_build,
 * build_fonts and install_fonts in that order, and the last one publishes the new pointers.
 * Resetting or forgetting an atlas replaces the registry's contents, which also ends a staged
 * build.
 */
#include "ui/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "imgui_internal.h"
#include "platform/font_faces.h"
#include "ui/font_atlas_build.h"
#include "ui/font_faces.h"
#include "ui/font_registry.h"
#include "util/path_utf8.h"
#include "util/repaint.h"

namespace tf {

namespace fonts_internal {

Registry& reg() {
    static Registry r;
    return r;
}

ImFontAtlas* current_atlas() { return ImGui::GetCurrentContext() ? ImGui::GetIO().Fonts : nullptr; }

// The registry describes the current context's atlas as it is now.
bool registry_valid(const ImFontAtlas* atlas) {
    // The font count and the first font's address reveal an atlas that was cleared or refilled
    // elsewhere, even though its own address is unchanged. The count is tested above zero before
    // Fonts[0] is read.
    const Registry& r = reg();
    return r.built && atlas && r.atlas == atlas && atlas->Fonts.Size == r.font_count && r.font_count > 0 &&
           atlas->Fonts[0] == r.first_font && atlas->IsBuilt();
}

// The registry describes `atlas` with `fonts`, built from `plan`.
void install_fonts(const ImFontAtlas* atlas, std::shared_ptr<const BuildPlan> plan, std::vector<BuiltFont> fonts,
                   bool first_fonts_only) {
    // r.sizes must already hold this build's sizes, because by_style is matched against them
    // below. A style with no matching font keeps a null entry, which font_for handles.
    Registry& r = reg();
    r.fonts = std::move(fonts);
    r.plan = std::move(plan);
    r.first_fonts_only = first_fonts_only;
    r.need_every_font = false;
    for (int s = 0; s < kTextStyleCount; ++s) {
        const auto style = static_cast<TextStyle>(s);
        r.by_style[s] = nullptr;
        for (const BuiltFont& b : r.fonts)
            if (b.family == text_style_family(style) && same_size(b.size_points, r.sizes.of(style)))
                r.by_style[s] = b.font;
    }
    r.built = true;
    r.atlas = atlas;
    r.font_count = atlas->Fonts.Size;
    r.first_font = atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
}

}  // namespace fonts_internal

using namespace fonts_internal;

namespace {

constexpr std::size_t kMaxExtraSizes = 24;

// Null without a context or while the atlas is empty, so the lookups that end here can return null
// before the first build.
ImFont* fallback_font() {
    ImFontAtlas* atlas = current_atlas();
    return !atlas || atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
}

std::string face_label(const platform::SystemFace& f) {
    std::string s = path_utf8(f.file);
    if (f.index != 0) s += "#" + std::to_string(f.index);
    return s;
}

// While only the first fonts are built: whether the atlas of every font has this one.
bool in_every_font(FontFamily family, float size_points) {
    // The plan lists the full set of fonts, so this answers without touching the worker's
    // unfinished results.
    const Registry& r = reg();
    if (!r.first_fonts_only || !r.plan) return false;
    return std::any_of(r.plan->every_font.begin(), r.plan->every_font.end(),
                       [&](const Wanted& w) { return w.family == family && same_size(w.size_points, size_points); });
}

}  // namespace

// ---------------------------------------------------------------- public

const char* font_family_name(FontFamily family) {
    switch (family) {
        case FontFamily::Proportional: return "proportional";
        case FontFamily::Monospace: return "monospace";
        case FontFamily::SansMedium: return "GeistSans-Medium";
        case FontFamily::SansSemiBold: return "GeistSans-SemiBold";
        case FontFamily::MonoMedium: return "GeistMono-Medium";
    }
    return "?";
}

float TextSizes::of(TextStyle style) const {
    switch (style) {
        case TextStyle::Small: return small;
        case TextStyle::Body: return body;
        case TextStyle::Monospace: return monospace;
        case TextStyle::Button: return button;
        case TextStyle::Heading: return heading;
    }
    return body;
}

TextSizes text_sizes(float fs) {
    // This test has to come first: std::max(NaN, 1.0f) returns NaN, so the lower bounds below
    // would not catch it. For fs = 10 the results are small 9 (7 raised to the bound), body 10,
    // monospace 9, button 10 and heading 15.
    if (!std::isfinite(fs)) fs = 15.0f;
    TextSizes s;
    s.small = std::max({fs - 3.0f, 9.0f, 1.0f});
    s.body = std::max(fs, 1.0f);
    s.monospace = std::max(fs - 1.0f, 1.0f);
    s.button = std::max(fs, 1.0f);
    s.heading = std::max(fs + 5.0f, 1.0f);
    return s;
}

FontFamily text_style_family(TextStyle style) {
    return style == TextStyle::Monospace ? FontFamily::Monospace : FontFamily::Proportional;
}

ImFont* named_font(FontFamily family, float size_points) {
    Registry& r = reg();
    if (!std::isfinite(size_points)) size_points = r.sizes.body;
    size_points = std::max(size_points, 1.0f);
    ImFont* nearest = nullptr;
    float best = 0.0f;
    // With a stale registry the BuiltFont pointers may dangle, so the search is skipped and the
    // fallback font is returned.
    if (registry_valid(current_atlas())) {
        for (const BuiltFont& b : r.fonts) {
            if (b.family != family || !b.font) continue;
            const float d = std::fabs(b.size_points - size_points);
            if (d < 0.01f) return b.font;
            // The strict comparison keeps the earlier font on a tie. With 12 and 15 built and 14
            // asked for, the distances are 2 and 1, so 15 is returned.
            if (!nearest || d < best) {
                nearest = b.font;
                best = d;
            }
        }
    }
    // A font of every font's atlas, still on its way: the frame is not shown, and the next
    // one waits for that atlas (never a build on this thread).
    if (in_every_font(family, size_points)) {
        // No request is recorded here, so a font already on its way takes none of the extra size
        // slots.
        r.need_every_font = true;
        r.frame_incomplete = true;
        return nearest ? nearest : fallback_font();
    }
    const bool requested = std::any_of(r.requests.begin(), r.requests.end(), [&](const auto& q) {
        return q.first == family && same_size(q.second, size_points);
    });
    // Once the list is full the frame is not marked incomplete either: no later build would add
    // the size, and the frame would be redrawn for nothing.
    if (!requested && r.requests.size() < kMaxExtraSizes) {
        r.requests.emplace_back(family, size_points);
        r.requests_changed = true;
        r.frame_incomplete = true;
    }
    return nearest ? nearest : fallback_font();
}

ImFont* named_font(FontFamily family, TextStyle size_of) { return named_font(family, reg().sizes.of(size_of)); }

ImFont* font_for(TextStyle style) {
    const bool valid = registry_valid(current_atlas());
    ImFont* f = valid ? reg().by_style[static_cast<int>(style)] : nullptr;
    // While only the first fonts exist, a missing style goes through named_font, which records
    // that the full atlas is needed. Returning the fallback directly would leave the frame marked
    // complete.
    if (!f && valid && reg().first_fonts_only) return named_font(text_style_family(style), reg().sizes.of(style));
    return f ? f : fallback_font();
}

bool fonts_need_rebuild(const ImFontAtlas* atlas, const FontBuildParams& p) {
    const Registry& r = reg();
    if (!registry_valid(atlas) || r.requests_changed || r.glyphs_changed) return true;
    const TextSizes want = text_sizes(p.font_size);
    const TextSizes& have = r.sizes;
    // The button size needs no test of its own, as text_sizes gives it the same value as body.
    return !same_size(r.params.pixels_per_point, p.pixels_per_point) || !same_size(want.small, have.small) ||
           !same_size(want.body, have.body) || !same_size(want.monospace, have.monospace) ||
           !same_size(want.heading, have.heading);
}

void fonts_note_text(const ImFont* font, std::string_view text) {
    if (font == nullptr) return;
    const char* p = text.data();
    const char* end = p + text.size();
    Registry* r = nullptr;
    int key = 0;
    while (p < end) {
        // ASCII is in every font: skip it eight bytes at a time.
        std::uint64_t word = 0;
        // memcpy reads the word at any alignment, and the mask tests the top bit of all eight
        // bytes at once. A word holding one non-ASCII byte fails, and the scan then advances one
        // character at a time until a whole word passes again.
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        // Advancing by at least one byte guarantees that the loop ends.
        p += n > 0 ? n : 1;
        // Invalid UTF-8 decodes as U+FFFD, which is drawn then: it is noted as such.
        if (c == 0 || c > IM_UNICODE_CODEPOINT_MAX || font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr)
            continue;
        // The registry is consulted only at the first character the font lacks, so ordinary text
        // costs just the scan. A font the registry does not list, or a stale registry, ends the
        // scan with nothing noted.
        if (r == nullptr) {
            r = &reg();
            const auto built =
                std::find_if(r->fonts.begin(), r->fonts.end(), [&](const BuiltFont& b) { return b.font == font; });
            if (built == r->fonts.end() || !registry_valid(current_atlas())) return;
            key = size_key(built->size_points);
        }
        const auto ch = static_cast<char32_t>(c);
        auto changed = [&] {
            r->frame_incomplete = true;
            if (!r->glyphs_changed) {
                r->glyphs_changed = true;
                request_repaint();
            }
        };
        if (is_zero_width(ch)) {
            // Only the first sighting triggers a build, so a zero-width character that still has
            // no glyph cannot cause one rebuild after another.
            if (r->zero_width.insert(ch).second) changed();
            continue;
        }
        // A character of the base or emoji ranges that this build left out: every font of
        // the next build has it.
        if (in_ranges(all_ranges(), ch) && !in_ranges(r->own_ranges.data(), ch)) {
            // U+03A9, for example, is in the base ranges but not the start ranges, so it lands
            // here. Once own_ranges includes it, a font still lacking it falls through to the
            // system face lookup below, which stops this branch from repeating.
            r->extra_chars.insert(ch);
            changed();
            continue;
        }
        const bool new_char = r->scripts.looked_up.insert(ch).second;
        if (new_char) r->scripts.pending.push_back(ch);
        // Whatever the system's faces give, the replacement glyph is there for the characters
        // none of them draws: the next build has it, so the frame shown draws U+FFFD, not '?'.
        if (new_char) r->extra_chars.insert(kReplacementChar);
        // A new character counts as drawable because the system faces have not been asked yet. A
        // known one must be in some added face's chars, which have to be sorted for the binary
        // search.
        const bool drawable =
            new_char || std::any_of(r->scripts.faces.begin(), r->scripts.faces.end(), [&](const auto& f) {
                return std::binary_search(f.chars.begin(), f.chars.end(), ch);
            });
        // Leaving before the size is recorded keeps characters no face draws from causing rebuilds
        // at each new size.
        if (!drawable) continue;
        // Sizes are tracked apart from characters: one already added at 12 points needs another
        // build when first drawn at 15.
        const bool new_size = r->scripts.sizes.insert(key).second;
        if (new_char || new_size) r->frame_incomplete = true;
        if ((new_char || new_size) && !r->glyphs_changed) {
            r->glyphs_changed = true;
            request_repaint();
        }
    }
}

void fonts_note_widget_text(std::string_view text) {
    if (ImGui::GetCurrentContext() != nullptr) fonts_note_text(ImGui::GetFont(), text);
}

std::vector<std::pair<FontFamily, float>> fonts_requested_sizes() { return reg().requests; }

bool fonts_frame_incomplete() { return reg().frame_incomplete; }

void fonts_begin_frame() { reg().frame_incomplete = false; }

std::vector<std::string> fonts_added_system_faces() {
    std::vector<std::string> out;
    for (const platform::SystemFace& f : reg().scripts.faces) out.push_back(face_label(f));
    return out;
}

void fonts_reset() {
    Registry& r = reg();
    // Assigning over the registry destroys a staged build, whose destructor joins the worker, so
    // this call can block until that build ends.
    r = Registry{};
}

void fonts_forget_atlas(const ImFontAtlas* atlas) {
    Registry& r = reg();
    // The atlas of every font built for a start replaced `atlas` (or is on its way): it goes
    // with it, its worker joined.
    const bool staged_for_it =
        (r.staged && r.staged->first_atlas == atlas) || (r.own_atlas && r.replaced_atlas == atlas);
    // After the full atlas has taken over, r.atlas no longer equals the first atlas, so
    // replaced_atlas is what links the two.
    if (r.atlas == atlas || staged_for_it) {
        Registry kept;
        // The generation carries on instead of restarting at 0, so that a number already used by
        // an older plan is not given out again.
        kept.generation = r.generation;
        // What was asked for and drawn so far survives, so the next build includes it without
        // having to discover it again. Everything else, including the atlas owned here, is dropped
        // by the assignment below.
        kept.requests = std::move(r.requests);
        kept.scripts = std::move(r.scripts);
        kept.extra_chars = std::move(r.extra_chars);
        kept.zero_width = std::move(r.zero_width);
        r = std::move(kept);
    }
}

namespace {
// Kept outside the Registry so that fonts_reset does not set it back to zero.
std::uint64_t g_rebuilds = 0;
}  // namespace

std::uint64_t fonts_rebuild_count() { return g_rebuilds; }

void fonts_rebuild(ImFontAtlas* atlas, const FontBuildParams& p) {
    ++g_rebuilds;
    fonts_build_detached(atlas, p);
    // This has to follow the build, when by_style points at the new fonts. For an atlas other than
    // the current context's, the IO settings are left alone.
    if (current_atlas() == atlas) ImGui::GetIO().FontDefault = reg().by_style[static_cast<int>(TextStyle::Body)];
}

void fonts_build_detached(ImFontAtlas* atlas, const FontBuildParams& p) {
    // A staged build still running is of an older plan now: dropped once done.
    std::shared_ptr<const BuildPlan> plan = plan_build(p);
    std::vector<BuiltFont> fonts = build_fonts(atlas, *plan, plan->every_font);
    // The plan is handed over only after build_fonts has finished reading it, and the registry
    // then keeps it alive for the glyph ranges the atlas refers to.
    install_fonts(atlas, std::move(plan), std::move(fonts), false);
}

}  // namespace tf
