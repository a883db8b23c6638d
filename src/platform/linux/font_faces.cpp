/*
 * Chooses installed faces that together draw a set of characters, through fontconfig. The set is
 * handed over as part of a search pattern, and the sorted faces are walked once: each takes the
 * characters it has and passes the remainder on. Characters that no usable face has appear in no
 * result.
 */
#include "platform/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace tf::platform {
namespace {

// The process's font list, loaded on first use and kept (loading it reads the caches of
// every installed font).
FcConfig* font_config() {
    // The static initializer runs once, even when threads race to it; a failed load is kept as
    // null and not tried again.
    static FcConfig* config = [] { return FcInit() ? FcConfigGetCurrent() : nullptr; }();
    return config;
}

// Refuses a face only when it declares itself non-scalable or coloured; a property that is absent
// does not count against it.
bool usable(FcPattern* font) {
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) return false;
    FcBool color = FcFalse;
    if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) return false;
    return true;
}

}  // namespace

std::vector<SystemFace> faces_for_chars(std::span<const char32_t> chars) {
    std::vector<SystemFace> out;
    FcConfig* config = font_config();
    if (config == nullptr || chars.empty()) return out;
    std::vector<char32_t> left(chars.begin(), chars.end());
    std::sort(left.begin(), left.end());
    // unique drops only neighbouring duplicates, so it relies on the sort above.
    left.erase(std::unique(left.begin(), left.end()), left.end());

    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    for (char32_t c : left) FcCharSetAddChar(wanted, static_cast<FcChar32>(c));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontSort, which expects a pattern already completed by
    // the configuration and the defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The faces in preference order, each judged by how much of the set it covers: the
    // first face that draws a character takes it.
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    if (sorted != nullptr) {
        for (int i = 0; i < sorted->nfont && !left.empty(); ++i) {
            // The pattern belongs to the sorted set, and the charset and file name read from it
            // stay valid only until that set is destroyed.
            FcPattern* font = sorted->fonts[i];
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            if (!usable(font) || FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
                continue;
            SystemFace face;
            face.file = reinterpret_cast<const char*>(file);
            int index = 0;
            if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
            std::vector<char32_t> rest;
            // With A, B and C left and a face that has A and C, the face takes those two and B
            // alone goes on to the next face.
            for (char32_t c : left) (FcCharSetHasChar(has, static_cast<FcChar32>(c)) ? face.chars : rest).push_back(c);
            if (face.chars.empty()) continue;
            left = std::move(rest);
            out.push_back(std::move(face));
        }
        FcFontSetDestroy(sorted);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return out;
}

}  // namespace tf::platform
