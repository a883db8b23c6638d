#pragma once
// Font families and text styles, on Dear ImGui 1.86's font atlas.
//
// ImGui has no font families: an ImFont is one face at one pixel size, into which other
// faces can be merged (a merged face only adds the glyphs the font does not have yet).
// So a "family" here is the ordered list of faces, merged into one ImFont
// per size; every character is taken from the first face of the list that has it.
//
//   proportional        GeistSans-Regular, DejaVu Sans, emoji face
//   monospace           GeistMono-Regular, DejaVu Sans Mono, DejaVu Sans, emoji face
//   "GeistSans-Medium"  GeistSans-Medium, GeistSans-Regular, then the proportional fallbacks
//   "GeistSans-SemiBold" GeistSans-SemiBold, GeistSans-Regular, then the proportional fallbacks
//   "GeistMono-Medium"  GeistMono-Medium, GeistMono-Regular, then the monospace fallbacks
//
// Only the Geist faces are merged into each family's ImFont; the fallback faces are
// rasterised once per pixel size and their glyphs copied (same atlas pixels, baseline
// adjusted) into every font of that size for the characters it lacks: the same lookup
// order as merging, at a fraction of the atlas. Fonts are rasterised at size x zoom pixels
// (rounded); above 160 px, or when the atlas would exceed 4096 x 4096, they are rasterised
// smaller and drawn enlarged through ImFont::Scale, so draw with FontSize * Scale
// (ImGui::GetFontSize() does).
//
// A build holds the start characters (start_glyph_ranges) and the other characters of the
// base and emoji ranges that drawn texts held so far: a character the atlas lacks is noted
// when a text helper draws it (fonts_note_text) and is in every font of the next build,
// which the next frame does; the window host draws that frame again instead of showing the
// one with the replacement box. A fallback face no character reaches is not added, so the
// emoji face is read when the first character falls through to it.
//
// The system faces (DejaVu, the emoji face) are read from their Debian paths; a missing one
// is skipped. Characters none of these faces has (a Japanese name, say) are noticed when a
// text helper draws them (fonts_note_text): at the next rebuild, which the next frame does,
// the system's font list names faces that draw them, and those faces are added as carriers
// for just those characters, and only at the sizes they were drawn at. A session that
// shows only the scripts above adds nothing. The emoji face is Noto Color Emoji when ImGui's FreeType builder can size
// its colour bitmaps, else the monochrome Symbola (see emoji_face_path()). With ImGui 1.86
// and Debian 12's Noto (a bitmap-only face with one 109 px strike) the builder yields empty
// glyphs, so Symbola is used.
//
// The atlas is built by the style module (style.h) between frames; the ImFont pointers
// change at every rebuild, so look fonts up each frame (font_for / named_font), never
// keep them across frames.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imgui.h"

namespace tf {

enum class TextStyle { Small = 0, Body, Monospace, Button, Heading };
inline constexpr int kTextStyleCount = 5;

enum class FontFamily { Proportional = 0, Monospace, SansMedium, SansSemiBold, MonoMedium };
inline constexpr int kFontFamilyCount = 5;

// "proportional", "monospace", "GeistSans-Medium", "GeistSans-SemiBold", "GeistMono-Medium".
const char* font_family_name(FontFamily family);

// The sizes in points of the five text styles for a `font_size`: small
// max(fs-3, 9), body fs, monospace fs-1, button fs, heading fs+5; each at least 1.
// A non-finite `font_size` counts as the default 15.
struct TextSizes {
    float small = 12, body = 15, monospace = 14, button = 15, heading = 20;
    float of(TextStyle style) const;
};
TextSizes text_sizes(float font_size);
FontFamily text_style_family(TextStyle style);

// Glyph ranges (zero-terminated pairs, static storage).
const ImWchar* base_glyph_ranges();   // Latin-1, Latin Ext A/B, Greek, Cyrillic, General
                                      // Punctuation, Arrows, U+2212, U+26A0, U+FFFD
const ImWchar* emoji_glyph_ranges();  // the emoji blocks, for the emoji face
// The characters every build has (Latin-1, the French ligatures, common dashes, quotes and
// bullets, the four arrows, the minus and warning signs): the other characters of the base
// and emoji ranges, the zero-width characters and U+FFFD are added when a text holding them
// is drawn (fonts_note_text), for the next build. U+FFFD also joins with the first character
// that may have no face (one looked up among the system's faces or left to the emoji face),
// so a character no face draws shows as U+FFFD, never as '?'.
const ImWchar* start_glyph_ranges();

// The system fallback faces actually used (empty when absent on this machine).
const std::filesystem::path& dejavu_sans_path();
const std::filesystem::path& dejavu_sans_mono_path();
const std::filesystem::path& emoji_face_path();
bool emoji_face_is_color();  // Noto Color Emoji loaded in colour

// The font of a text style, as last built. Never null once the atlas is built
// (falls back to ImGui's default font before that).
ImFont* font_for(TextStyle style);
// A family at the size of a text style (built for every family and text-style size).
ImFont* named_font(FontFamily family, TextStyle size_of);
// A family at any size in points. When that size is not in the atlas, it is requested for
// the next rebuild (done by style_before_frame()) and the nearest built size of the family
// is returned meanwhile. At most 24 extra sizes are kept; beyond that the nearest is used.
ImFont* named_font(FontFamily family, float size_points);

// The sizes asked of named_font that the first build lacked (they were added at the next
// build), in the order asked.
std::vector<std::pair<FontFamily, float>> fonts_requested_sizes();

// Characters of `text` that `font` lacks are looked up among the system's faces at the
// next rebuild, and added at the size of `font` (a repaint is requested). Characters no
// face draws keep drawing as the replacement box and are not looked up again. The text
// helpers call it for every text they draw; a text without such characters costs a scan.
void fonts_note_text(const ImFont* font, std::string_view text);
// The same for a text drawn by a toolkit widget (a text field's contents, say) in the
// current font.
void fonts_note_widget_text(std::string_view text);
// Whether this frame drew something the next build changes: a character the atlas lacks
// but can have (base or emoji ranges left out so far, or looked up among the system's
// faces), or a size it lacks (named_font). The window host then draws the frame again
// after the rebuild instead of showing it. Cleared by fonts_begin_frame, which
// style_before_frame calls at the start of every frame.
bool fonts_frame_incomplete();
void fonts_begin_frame();
// The system faces added for such characters, as "file" or "file#index", in the order
// added.
std::vector<std::string> fonts_added_system_faces();

// --- used by the style module ---
struct FontBuildParams {
    float font_size = 15.0f;        // points, as in the configuration
    float pixels_per_point = 1.0f;  // zoom x display content scale
};
// True when a rebuild is needed for these parameters (first build, changed sizes,
// or new requests from named_font).
bool fonts_need_rebuild(const ImFontAtlas* atlas, const FontBuildParams& params);
// Clears `atlas`, adds every family at every needed size and builds it (alpha or RGBA data
// stays in the atlas; the caller uploads it). Sets io.FontDefault to the body font.
// An atlas may be shared by several ImGui contexts (ImGui::CreateContext(atlas)): the
// fonts are tied to the atlas, not to a context.
void fonts_rebuild(ImFontAtlas* atlas, const FontBuildParams& params);
// The same with no ImGui context, on any thread, while no other call of this module runs:
// the window host builds the first atlas on a worker while it makes the window. The first
// frame's style_before_frame takes it as built when the parameters are the same.
void fonts_build_detached(ImFontAtlas* atlas, const FontBuildParams& params);
// For a quick start, with no ImGui context, on any thread, while no other call of this
// module runs: builds into `first` only the fonts the first frames draw (those of the main
// window's bars, tabs and rows, and of the About window shown at start), then starts a
// worker building every font (as fonts_build_detached) into an atlas of this module's own;
// `on_worker` runs on it first (tests hold it there). style_before_frame puts that atlas in the current context's place
// (ImGuiIO::Fonts) once the worker is done, between two frames (the worker asks for a
// repaint), so opening a window or the palette later builds nothing. A frame asking for a
// font only that atlas has, before it is in place, is incomplete (fonts_frame_incomplete:
// not to be shown), and the next style_before_frame waits for the worker. Without a thread,
// every font is built into `first` at once. fonts_forget_atlas(first) drops both.
// When the worker building every font starts: at once, or once fonts_release_every_font_build
// lets it go (the window host does once the first frame is shown, so that it does not compete
// with the window's making and the first frame; a frame needing one of its fonts lets it go
// too, and a build dropped before it was let go builds nothing).
enum class EveryFontBuild { AtOnce, WhenReleased };
void fonts_build_first_then_all(ImFontAtlas* first, const FontBuildParams& params, std::function<void()> on_worker = {},
                                EveryFontBuild start = EveryFontBuild::AtOnce);
// Lets the held worker building every font start (nothing when none is held).
void fonts_release_every_font_build();
// Called by style_before_frame: true when the atlas of every font took the place of the
// first one (ImGuiIO::Fonts changed: its texture is to be made).
bool fonts_take_full_atlas();
// Whether the current atlas holds only the first fonts (the atlas of every font is on its way).
bool fonts_first_fonts_only();
// How many times fonts_rebuild built an atlas (on the GUI thread), since the start.
std::uint64_t fonts_rebuild_count();
// Forgets every built font and request.
void fonts_reset();
// Forgets the built fonts when they live in `atlas` (which is about to be destroyed);
// the requested extra sizes are kept.
void fonts_forget_atlas(const ImFontAtlas* atlas);

}  // namespace tf
