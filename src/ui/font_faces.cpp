#include "ui/font_faces.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <span>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "resources/embedded.h"
#include "util/path_utf8.h"

namespace tf {
namespace fonts_internal {

namespace {

// ---------------------------------------------------------------- glyph ranges

constexpr ImWchar kBaseRanges[] = {
    0x0020, 0x00FF,  // Basic Latin + Latin-1 Supplement (U+00A0 included)
    0x0100, 0x017F,  // Latin Extended-A
    0x0180, 0x024F,  // Latin Extended-B
    0x0370, 0x03FF,  // Greek and Coptic
    0x0400, 0x04FF,  // Cyrillic
    0x2000, 0x206F,  // General Punctuation
    0x2190, 0x21FF,  // Arrows
    0x2212, 0x2212,  // minus sign
    0x26A0, 0x26A0,  // warning sign
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// The characters every atlas has from the start: Latin-1, the French ligatures, the common
// dashes, quotation marks and bullets, and the other signs the program's own texts use.
// The other base and emoji characters join when a text holding them is first drawn.
constexpr ImWchar kStartRanges[] = {
    0x0020, 0x007E,  // Basic Latin
    0x00A0, 0x00FF,  // Latin-1 Supplement
    0x0152, 0x0153,  // OE ligatures
    0x2013, 0x2014,  // en and em dashes
    0x2018, 0x201E,  // quotation marks
    0x2022, 0x2022,  // bullet
    0x2026, 0x2026,  // ellipsis
    0x2039, 0x203A,  // single guillemets
    0x2190, 0x2193,  // arrows left, up, right, down
    0x2212, 0x2212,  // minus sign
    0x26A0, 0x26A0,  // warning sign
    0,
};

// The blocks holding emoji (Unicode emoji data), tried on every face after the base ones.
constexpr ImWchar kEmojiRanges[] = {
    0x2100,  0x214F,  // Letterlike Symbols (TM, information)
    0x2300,  0x23FF,  // Miscellaneous Technical (watch, hourglass, media keys)
    0x24C2,  0x24C2,  // circled M
    0x25A0,  0x25FF,  // Geometric Shapes
    0x2600,  0x27BF,  // Miscellaneous Symbols, Dingbats
    0x2900,  0x297F,  // Supplemental Arrows-B
    0x2B00,  0x2BFF,  // Miscellaneous Symbols and Arrows
    0x3030,  0x3030,  0x303D, 0x303D,  0x3297,
    0x3297,  0x3299,  0x3299, 0x1F000, 0x1F0FF,  // Mahjong, Domino, Playing Cards
    0x1F100, 0x1F2FF,                            // Enclosed Alphanumeric / Ideographic Supplement (flags' letters)
    0x1F300, 0x1F5FF,                            // Miscellaneous Symbols and Pictographs
    0x1F600, 0x1F64F,                            // Emoticons
    0x1F680, 0x1F6FF,                            // Transport and Map Symbols
    0x1F900, 0x1F9FF,                            // Supplemental Symbols and Pictographs
    0x1FA70, 0x1FAFF,                            // Symbols and Pictographs Extended-A
    0,
};

// Characters that draw nothing: once drawn, every font of the next build has them as empty
// glyphs (when no face gives one), so that an emoji sequence (variation selector, zero-width
// joiner) does not show replacement boxes. Like U+FFFD, they are not in the start ranges:
// a code point that high makes a font's lookup index 64K entries long.
constexpr ImWchar kZeroWidth[] = {0x200B, 0x200C, 0x200D, 0x2060, 0xFE0E, 0xFE0F, 0xFEFF};

std::filesystem::path first_existing(std::initializer_list<const char*> paths) {
    for (const char* p : paths) {
        const std::filesystem::path file = path_from_utf8(p);
        const auto info = platform::stat_info(file);
        if (info && info->type == platform::FileType::Regular) return file;
    }
    return {};
}

// Larger than any font collection installed on a desktop (the biggest are some tens of MiB).
constexpr std::size_t kFontFileMaxBytes = std::size_t{256} << 20;

constexpr const char* kNotoColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr unsigned kColorFlags = ImGuiFreeTypeBuilderFlags_LoadColor | ImGuiFreeTypeBuilderFlags_Bitmap;

// Whether ImGui 1.86's FreeType builder gives usable colour glyphs from Noto Color Emoji:
// the face is bitmap-only (one 109 px strike) and the builder cannot scale bitmaps, so the
// glyph must come out at about the requested size. Probed once on a scratch atlas.
bool probe_color_emoji(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return false;
    static const ImWchar range[] = {0x1F600, 0x1F600, 0};
    ImFontAtlas atlas;
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFontConfig cfg;
    cfg.FontData = const_cast<unsigned char*>(bytes.data());
    cfg.FontDataSize = static_cast<int>(bytes.size());
    cfg.FontDataOwnedByAtlas = false;
    cfg.SizePixels = 16.0f;
    cfg.GlyphRanges = range;
    cfg.FontBuilderFlags = kColorFlags;
    ImFont* font = atlas.AddFont(&cfg);
    if (!font || !atlas.Build()) return false;
    const ImFontGlyph* g = font->FindGlyphNoFallback(0x1F600);
    if (!g || !g->Colored) return false;
    const float h = g->Y1 - g->Y0;
    return h > 4.0f && h < 32.0f;
}

struct SystemFaces {
    std::filesystem::path dejavu_sans, dejavu_mono;
};

const SystemFaces& system_faces() {
    static const SystemFaces faces = [] {
        SystemFaces f;
        f.dejavu_sans = first_existing({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
        f.dejavu_mono = first_existing({"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"});
        return f;
    }();
    return faces;
}

struct EmojiFace {
    std::filesystem::path path;
    bool color = false;
};

// Chosen (and the colour face probed) the first time an emoji face is needed: a session
// that draws no emoji never reads it.
const EmojiFace& emoji_face() {
    static const EmojiFace face = [] {
        EmojiFace f;
        const std::filesystem::path noto = first_existing({kNotoColorEmoji});
        if (!noto.empty() && probe_color_emoji(file_bytes(noto))) {
            f.path = noto;
            f.color = true;
        } else {
            f.path = first_existing({"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
                                     "/usr/share/fonts/truetype/ancient-scripts/Symbola.ttf",
                                     "/usr/share/fonts/truetype/symbola/Symbola.ttf",
                                     "/usr/share/fonts/truetype/Symbola.ttf"});
        }
        return f;
    }();
    return face;
}

FaceData embedded(std::span<const unsigned char> s) { return {s.data(), static_cast<int>(s.size()), kTextFlags}; }

FaceData system(const std::filesystem::path& path, unsigned flags) {
    const auto& bytes = file_bytes(path);
    return {bytes.data(), static_cast<int>(bytes.size()), flags};
}

// Every character of the base and emoji ranges lies below this.
constexpr char32_t kCoverageEnd = 0x20000;

}  // namespace

// Base + emoji: every face of a family is asked for all of them, in order, so the first
// face that has a character provides it.
const ImWchar* all_ranges() {
    static const std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> out;
        for (const ImWchar* r = kBaseRanges; *r; ++r) out.push_back(*r);
        for (const ImWchar* r = kEmojiRanges; *r; ++r) out.push_back(*r);
        out.push_back(0);
        return out;
    }();
    return ranges.data();
}

bool in_ranges(const ImWchar* ranges, char32_t c) {
    for (const ImWchar* r = ranges; r[0]; r += 2)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

bool is_zero_width(char32_t c) {
    return std::find(std::begin(kZeroWidth), std::end(kZeroWidth), c) != std::end(kZeroWidth);
}

const std::vector<unsigned char>& file_bytes(const std::filesystem::path& path) {
    static std::map<std::filesystem::path, std::vector<unsigned char>> cache;
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    std::vector<unsigned char> bytes;
    if (!path.empty()) {
        // A face that cannot be read, or one past the limit, stays empty (not present).
        auto whole = platform::read_whole_file(path, kFontFileMaxBytes);
        if (whole && !whole->too_large) bytes.assign(whole->bytes.begin(), whole->bytes.end());
    }
    return cache.emplace(path, std::move(bytes)).first->second;
}

FaceData face_data(Face face) {
    switch (face) {
        case Face::SansRegular: return embedded(tf_res::font_geist_sans_regular());
        case Face::SansMedium: return embedded(tf_res::font_geist_sans_medium());
        case Face::SansSemiBold: return embedded(tf_res::font_geist_sans_semibold());
        case Face::MonoRegular: return embedded(tf_res::font_geist_mono_regular());
        case Face::MonoMedium: return embedded(tf_res::font_geist_mono_medium());
        case Face::DejaVuSans: return system(system_faces().dejavu_sans, kTextFlags);
        case Face::DejaVuSansMono: return system(system_faces().dejavu_mono, kTextFlags);
        case Face::Emoji: return system(emoji_face().path, emoji_face().color ? kColorFlags : kTextFlags);
    }
    return {};
}

const char* face_name(Face face) {
    switch (face) {
        case Face::SansRegular: return "GeistSans-Regular";
        case Face::SansMedium: return "GeistSans-Medium";
        case Face::SansSemiBold: return "GeistSans-SemiBold";
        case Face::MonoRegular: return "GeistMono-Regular";
        case Face::MonoMedium: return "GeistMono-Medium";
        case Face::DejaVuSans: return "DejaVuSans";
        case Face::DejaVuSansMono: return "DejaVuSansMono";
        case Face::Emoji: return "Emoji";
    }
    return "?";
}

std::vector<Face> own_faces(FontFamily family) {
    switch (family) {
        case FontFamily::Proportional: return {Face::SansRegular};
        case FontFamily::Monospace: return {Face::MonoRegular};
        case FontFamily::SansMedium: return {Face::SansMedium, Face::SansRegular};
        case FontFamily::SansSemiBold: return {Face::SansSemiBold, Face::SansRegular};
        case FontFamily::MonoMedium: return {Face::MonoMedium, Face::MonoRegular};
    }
    return {Face::SansRegular};
}

std::vector<Face> fallback_faces(FontFamily family) {
    switch (family) {
        case FontFamily::Monospace:
        case FontFamily::MonoMedium: return {Face::DejaVuSansMono, Face::DejaVuSans, Face::Emoji};
        default: return {Face::DejaVuSans, Face::Emoji};
    }
}

bool face_has(Face face, char32_t c) {
    if (c >= kCoverageEnd) return false;
    struct Known {
        FT_Face face = nullptr;
        std::vector<signed char> has;  // -1: not asked yet
    };
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    static std::map<Face, Known> cache;
    auto [it, fresh] = cache.try_emplace(face);
    Known& k = it->second;
    if (fresh) {
        k.has.assign(kCoverageEnd, -1);
        const FaceData d = face_data(face);
        if (lib && d.present() && FT_New_Memory_Face(lib, static_cast<const FT_Byte*>(d.data), d.size, 0, &k.face) != 0)
            k.face = nullptr;
    }
    signed char& has = k.has[c];
    if (has < 0) has = k.face != nullptr && FT_Get_Char_Index(k.face, c) != 0 ? 1 : 0;
    return has == 1;
}

std::vector<ImWchar> ranges_of(const std::vector<char32_t>& chars) {
    std::vector<ImWchar> ranges;
    for (char32_t c : chars) {
        if (!ranges.empty() && ranges.back() + 1 == static_cast<ImWchar>(c)) {
            ranges.back() = static_cast<ImWchar>(c);
            continue;
        }
        ranges.push_back(static_cast<ImWchar>(c));
        ranges.push_back(static_cast<ImWchar>(c));
    }
    ranges.push_back(0);
    return ranges;
}

}  // namespace fonts_internal

using namespace fonts_internal;

const ImWchar* base_glyph_ranges() { return kBaseRanges; }
const ImWchar* emoji_glyph_ranges() { return kEmojiRanges; }
const std::filesystem::path& dejavu_sans_path() { return system_faces().dejavu_sans; }
const std::filesystem::path& dejavu_sans_mono_path() { return system_faces().dejavu_mono; }
const std::filesystem::path& emoji_face_path() { return emoji_face().path; }
bool emoji_face_is_color() { return emoji_face().color; }
const ImWchar* start_glyph_ranges() { return kStartRanges; }

}  // namespace tf
