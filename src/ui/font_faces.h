#pragma once
// The fonts module's faces and what they cover (its interface is ui/fonts.h): the glyph
// ranges, the embedded and system faces and their data, each family's own and fallback
// faces, and which characters a face has.
#include <filesystem>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_freetype.h"
#include "ui/fonts.h"

namespace tf::fonts_internal {

// Base + emoji: every face of a family is asked for all of them, in order, so the first
// face that has a character provides it.
const ImWchar* all_ranges();
bool in_ranges(const ImWchar* ranges, char32_t c);

// Characters that draw nothing: once drawn, every font of the next build has them as empty
// glyphs (when no face gives one), so that an emoji sequence (variation selector, zero-width
// joiner) does not show replacement boxes.
bool is_zero_width(char32_t c);

inline constexpr char32_t kReplacementChar = 0xFFFD;

enum class Face {
    SansRegular,
    SansMedium,
    SansSemiBold,
    MonoRegular,
    MonoMedium,
    DejaVuSans,
    DejaVuSansMono,
    Emoji,
};

struct FaceData {
    const void* data = nullptr;
    int size = 0;
    unsigned builder_flags = 0;
    bool present() const { return data && size > 0; }
};

// The builder flags of a text face (every face but the colour emoji one).
inline constexpr unsigned kTextFlags = ImGuiFreeTypeBuilderFlags_LightHinting;

// The bytes of a font file, read once and kept (empty when it cannot be read or is too large).
const std::vector<unsigned char>& file_bytes(const std::filesystem::path& path);

FaceData face_data(Face face);
const char* face_name(Face face);

// The faces of a family, in order: its own faces, merged into the family's ImFont, then the
// fallback faces, rasterised once per pixel size into a carrier font and copied from there
// (glyph entries pointing at the same atlas pixels) into every family font of that size
// for the characters it lacks. Same result as merging, a fraction of the atlas.
std::vector<Face> own_faces(FontFamily family);
std::vector<Face> fallback_faces(FontFamily family);

// Whether a face has a character of the base and emoji ranges (asked of FreeType once per
// face and character, the face kept open): the ranges given to each fallback face are the
// characters the faces before it lack, and the atlas size is estimated from them before
// building, because ImGui's packer must not run out of its 32768 rows. Only the characters
// a build holds are asked. Never asked of the emoji face, so that it is read only when a
// character falls through to it.
bool face_has(Face face, char32_t c);

// Zero-terminated glyph ranges holding exactly `chars` (ascending).
std::vector<ImWchar> ranges_of(const std::vector<char32_t>& chars);

}  // namespace tf::fonts_internal
