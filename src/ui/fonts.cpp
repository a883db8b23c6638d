#include "ui/fonts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "imgui_freetype.h"
#include "imgui_internal.h"
#include "platform/file_read.h"
#include "platform/font_faces.h"
#include "platform/thread.h"
#include "resources/embedded.h"
#include "util/repaint.h"

namespace tf {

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

// Characters that draw nothing: once drawn, every font of the next build has them as empty
// glyphs (when no face gives one), so that an emoji sequence (variation selector, zero-width
// joiner) does not show replacement boxes. Like U+FFFD, they are not in the start ranges:
// a code point that high makes a font's lookup index 64K entries long.
constexpr ImWchar kZeroWidth[] = {0x200B, 0x200C, 0x200D, 0x2060, 0xFE0E, 0xFE0F, 0xFEFF};

bool is_zero_width(char32_t c) {
    return std::find(std::begin(kZeroWidth), std::end(kZeroWidth), c) != std::end(kZeroWidth);
}

constexpr char32_t kReplacementChar = 0xFFFD;

// ---------------------------------------------------------------- faces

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

std::string first_existing(std::initializer_list<const char*> paths) {
    std::error_code ec;
    for (const char* p : paths)
        if (std::filesystem::is_regular_file(p, ec)) return p;
    return {};
}

// Larger than any font collection installed on a desktop (the biggest are some tens of MiB).
constexpr std::size_t kFontFileMaxBytes = std::size_t{256} << 20;

const std::vector<unsigned char>& file_bytes(const std::string& path) {
    static std::map<std::string, std::vector<unsigned char>> cache;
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

constexpr const char* kNotoColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr unsigned kColorFlags = ImGuiFreeTypeBuilderFlags_LoadColor | ImGuiFreeTypeBuilderFlags_Bitmap;
constexpr unsigned kTextFlags = ImGuiFreeTypeBuilderFlags_LightHinting;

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
    std::string dejavu_sans, dejavu_mono;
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
    std::string path;
    bool color = false;
};

// Chosen (and the colour face probed) the first time an emoji face is needed: a session
// that draws no emoji never reads it.
const EmojiFace& emoji_face() {
    static const EmojiFace face = [] {
        EmojiFace f;
        const std::string noto = first_existing({kNotoColorEmoji});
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

FaceData system(const std::string& path, unsigned flags) {
    const auto& bytes = file_bytes(path);
    return {bytes.data(), static_cast<int>(bytes.size()), flags};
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

// The faces of a family, in order: its own faces, merged into the family's ImFont, then the
// fallback faces, rasterised once per pixel size into a carrier font and copied from there
// (glyph entries pointing at the same atlas pixels) into every family font of that size
// for the characters it lacks. Same result as merging, a fraction of the atlas.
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

// ---------------------------------------------------------------- registry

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

// The atlas of every font, built on a worker while the first frames draw with the first
// fonts only.
struct StagedBuild {
    std::shared_ptr<const BuildPlan> plan;
    std::uint64_t generation = 0;  // of the plan: a later build makes this one stale
    ImFontAtlas* first_atlas = nullptr;
    std::unique_ptr<ImFontAtlas> atlas;
    std::vector<BuiltFont> fonts;
    std::atomic<bool> done{false};
    std::atomic<bool> go{true};                    // false while the worker is held
    std::atomic<bool> dropped{false};              // a held worker let go by this builds nothing
    std::optional<platform::ScopedThread> worker;  // last: joined before the rest goes
    void release() {
        go.store(true, std::memory_order_release);
        go.notify_all();
    }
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

Registry& reg() {
    static Registry r;
    return r;
}

constexpr std::size_t kMaxExtraSizes = 24;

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

bool same_size(float a, float b) { return std::fabs(a - b) < 0.01f; }

ImFontAtlas* current_atlas() { return ImGui::GetCurrentContext() ? ImGui::GetIO().Fonts : nullptr; }

// The registry describes the current context's atlas as it is now.
bool registry_valid(const ImFontAtlas* atlas) {
    const Registry& r = reg();
    return r.built && atlas && r.atlas == atlas && atlas->Fonts.Size == r.font_count && r.font_count > 0 &&
           atlas->Fonts[0] == r.first_font && atlas->IsBuilt();
}

ImFont* fallback_font() {
    ImFontAtlas* atlas = current_atlas();
    return !atlas || atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
}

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

// Every character of the base and emoji ranges lies below this.
constexpr char32_t kCoverageEnd = 0x20000;

// Whether a face has a character of the base and emoji ranges (asked of FreeType once per
// face and character, the face kept open): the ranges given to each fallback face are the
// characters the faces before it lack, and the atlas size is estimated from them before
// building, because ImGui's packer must not run out of its 32768 rows. Only the characters
// a build holds are asked. Never asked of the emoji face, so that it is read only when a
// character falls through to it.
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

// Zero-terminated glyph ranges holding exactly `chars` (ascending).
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

// Generous estimate of the atlas surface for glyphs of `px` pixels.
double glyph_surface(int count, float px) {
    const double box = 1.3 * px + 3.0;
    return count * box * box;
}

int size_key(float points) { return static_cast<int>(std::lround(points * 100.0f)); }

std::string face_label(const platform::SystemFace& f) {
    std::string s = f.file.string();
    if (f.index != 0) s += "#" + std::to_string(f.index);
    return s;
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
    for (const ImWchar* q = kStartRanges; q[0]; q += 2)
        for (char32_t c = q[0]; c <= q[1]; ++c) chars.push_back(c);
    for (char32_t c : r.extra_chars)
        if (!in_ranges(kStartRanges, c)) chars.push_back(c);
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

// Builds `wanted` into `atlas`: neither side past 4096, a tall atlas is first made wider,
// then smaller. Reads only `plan`.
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

// Plans the next build from the registry (the characters and sizes asked for so far) for
// `params`: a build made from it describes the registry as it is now.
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
        const std::vector<unsigned char>& bytes = file_bytes(r.scripts.faces[f].file.string());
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

// The registry describes `atlas` with `fonts`, built from `plan`.
void install_fonts(const ImFontAtlas* atlas, std::shared_ptr<const BuildPlan> plan, std::vector<BuiltFont> fonts,
                   bool first_fonts_only) {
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

// While only the first fonts are built: whether the atlas of every font has this one.
bool in_every_font(FontFamily family, float size_points) {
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

const ImWchar* base_glyph_ranges() { return kBaseRanges; }
const ImWchar* emoji_glyph_ranges() { return kEmojiRanges; }
const std::string& dejavu_sans_path() { return system_faces().dejavu_sans; }
const std::string& dejavu_sans_mono_path() { return system_faces().dejavu_mono; }
const std::string& emoji_face_path() { return emoji_face().path; }
bool emoji_face_is_color() { return emoji_face().color; }

ImFont* named_font(FontFamily family, float size_points) {
    Registry& r = reg();
    if (!std::isfinite(size_points)) size_points = r.sizes.body;
    size_points = std::max(size_points, 1.0f);
    ImFont* nearest = nullptr;
    float best = 0.0f;
    if (registry_valid(current_atlas())) {
        for (const BuiltFont& b : r.fonts) {
            if (b.family != family || !b.font) continue;
            const float d = std::fabs(b.size_points - size_points);
            if (d < 0.01f) return b.font;
            if (!nearest || d < best) {
                nearest = b.font;
                best = d;
            }
        }
    }
    // A font of every font's atlas, still on its way: the frame is not shown, and the next
    // one waits for that atlas (never a build on this thread).
    if (in_every_font(family, size_points)) {
        r.need_every_font = true;
        r.frame_incomplete = true;
        return nearest ? nearest : fallback_font();
    }
    const bool requested = std::any_of(r.requests.begin(), r.requests.end(), [&](const auto& q) {
        return q.first == family && same_size(q.second, size_points);
    });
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
    if (!f && valid && reg().first_fonts_only) return named_font(text_style_family(style), reg().sizes.of(style));
    return f ? f : fallback_font();
}

bool fonts_need_rebuild(const ImFontAtlas* atlas, const FontBuildParams& p) {
    const Registry& r = reg();
    if (!registry_valid(atlas) || r.requests_changed || r.glyphs_changed) return true;
    const TextSizes want = text_sizes(p.font_size);
    const TextSizes& have = r.sizes;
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
        p += n > 0 ? n : 1;
        // Invalid UTF-8 decodes as U+FFFD, which is drawn then: it is noted as such.
        if (c == 0 || c > IM_UNICODE_CODEPOINT_MAX || font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr)
            continue;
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
            if (r->zero_width.insert(ch).second) changed();
            continue;
        }
        // A character of the base or emoji ranges that this build left out: every font of
        // the next build has it.
        if (in_ranges(all_ranges(), ch) && !in_ranges(r->own_ranges.data(), ch)) {
            r->extra_chars.insert(ch);
            changed();
            continue;
        }
        const bool new_char = r->scripts.looked_up.insert(ch).second;
        if (new_char) r->scripts.pending.push_back(ch);
        // Whatever the system's faces give, the replacement glyph is there for the characters
        // none of them draws: the next build has it, so the frame shown draws U+FFFD, not '?'.
        if (new_char) r->extra_chars.insert(kReplacementChar);
        const bool drawable =
            new_char || std::any_of(r->scripts.faces.begin(), r->scripts.faces.end(), [&](const auto& f) {
                return std::binary_search(f.chars.begin(), f.chars.end(), ch);
            });
        if (!drawable) continue;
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

const ImWchar* start_glyph_ranges() { return kStartRanges; }

std::vector<std::string> fonts_added_system_faces() {
    std::vector<std::string> out;
    for (const platform::SystemFace& f : reg().scripts.faces) out.push_back(face_label(f));
    return out;
}

void fonts_reset() {
    Registry& r = reg();
    r = Registry{};
}

void fonts_forget_atlas(const ImFontAtlas* atlas) {
    Registry& r = reg();
    // The atlas of every font built for a start replaced `atlas` (or is on its way): it goes
    // with it, its worker joined.
    const bool staged_for_it =
        (r.staged && r.staged->first_atlas == atlas) || (r.own_atlas && r.replaced_atlas == atlas);
    if (r.atlas == atlas || staged_for_it) {
        Registry kept;
        kept.generation = r.generation;
        kept.requests = std::move(r.requests);
        kept.scripts = std::move(r.scripts);
        kept.extra_chars = std::move(r.extra_chars);
        kept.zero_width = std::move(r.zero_width);
        r = std::move(kept);
    }
}

namespace {
std::uint64_t g_rebuilds = 0;
}  // namespace

std::uint64_t fonts_rebuild_count() { return g_rebuilds; }

void fonts_rebuild(ImFontAtlas* atlas, const FontBuildParams& p) {
    ++g_rebuilds;
    fonts_build_detached(atlas, p);
    if (current_atlas() == atlas) ImGui::GetIO().FontDefault = reg().by_style[static_cast<int>(TextStyle::Body)];
}

void fonts_build_detached(ImFontAtlas* atlas, const FontBuildParams& p) {
    // A staged build still running is of an older plan now: dropped once done.
    std::shared_ptr<const BuildPlan> plan = plan_build(p);
    std::vector<BuiltFont> fonts = build_fonts(atlas, *plan, plan->every_font);
    install_fonts(atlas, std::move(plan), std::move(fonts), false);
}

void fonts_build_first_then_all(ImFontAtlas* first, const FontBuildParams& p, std::function<void()> on_worker,
                                EveryFontBuild start) {
    Registry& r = reg();
    r.staged.reset();
    std::shared_ptr<const BuildPlan> plan = plan_build(p);
    std::vector<BuiltFont> fonts = build_fonts(first, *plan, plan->first_fonts);
    // Then every font, on a worker started now.
    auto staged = std::make_unique<StagedBuild>();
    staged->plan = plan;
    staged->generation = r.generation;
    staged->first_atlas = first;
    staged->atlas = std::make_unique<ImFontAtlas>();
    staged->go.store(start == EveryFontBuild::AtOnce);
    StagedBuild* job = staged.get();
    auto worker = platform::ScopedThread::start([job, on_worker = std::move(on_worker)] {
        job->go.wait(false, std::memory_order_acquire);
        if (job->dropped.load(std::memory_order_acquire)) return;
        if (on_worker) on_worker();
        job->fonts = build_fonts(job->atlas.get(), *job->plan, job->plan->every_font);
        // The pixels the back end uploads, converted here too.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        job->atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
        job->done.store(true, std::memory_order_release);
        request_repaint();  // the GUI puts it in place between two frames
    });
    if (!worker) {  // no thread: every font now
        fonts = build_fonts(first, *plan, plan->every_font);
        install_fonts(first, std::move(plan), std::move(fonts), false);
        return;
    }
    staged->worker = std::move(*worker);
    r.staged = std::move(staged);
    install_fonts(first, std::move(plan), std::move(fonts), true);
}

bool fonts_take_full_atlas() {
    Registry& r = reg();
    if (!r.staged || ImGui::GetCurrentContext() == nullptr) return false;
    StagedBuild& job = *r.staged;
    const bool current = job.generation == r.generation && r.first_fonts_only && r.atlas == job.first_atlas &&
                         ImGui::GetIO().Fonts == job.first_atlas;
    if (!current) {
        // Another build took its place: dropped once done (never waited for), or at once
        // while still held (it then builds nothing).
        if (job.done.load(std::memory_order_acquire) || !job.go.load(std::memory_order_acquire)) r.staged.reset();
        return false;
    }
    if (!job.done.load(std::memory_order_acquire) && !r.need_every_font) return false;
    job.release();       // a frame needs a font only it has: held no longer
    job.worker->join();  // done, or being built for that frame
    std::unique_ptr<StagedBuild> done = std::move(r.staged);
    r.own_atlas = std::move(done->atlas);
    r.replaced_atlas = done->first_atlas;
    // Its pixels are of no further use (its texture goes with this frame); its fonts stay
    // until the next frame starts, which no longer draws with them.
    done->first_atlas->ClearTexData();
    ImGui::GetIO().Fonts = r.own_atlas.get();
    install_fonts(r.own_atlas.get(), done->plan, std::move(done->fonts), false);
    ImGui::GetIO().FontDefault = r.by_style[static_cast<int>(TextStyle::Body)];
    return true;
}

bool fonts_first_fonts_only() { return reg().first_fonts_only; }

void fonts_release_every_font_build() {
    if (reg().staged) reg().staged->release();
}

}  // namespace tf
