#include "platform/font_faces.h"

// windows.h comes first: the other system headers need its definitions.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "platform/win32/font_files.h"

// The faces of the system's fonts folder and of the user's own fonts folder, read through
// FreeType once per process: which characters each draws (as ranges), whether it is a
// scalable face without colour glyphs, and how fit it is for a sans-serif text. Each
// request then hands the characters to the fittest faces that draw them.
namespace tf::platform {
namespace fs = std::filesystem;
namespace {

struct Face {
    fs::path file;
    int index = 0;
    win::FaceFitness fitness{};
    std::vector<std::pair<char32_t, char32_t>> ranges;  // the drawn characters, ascending

    bool draws(char32_t c) const {
        auto it =
            std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, const auto& r) { return v < r.first; });
        return it != ranges.begin() && c <= std::prev(it)->second;
    }
};

// FreeType reads a font file through the system's wide-character calls (its own file
// access takes the ANSI code page's names).
unsigned long read_stream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // A count of 0 is a seek alone: 0 when the offset is inside the file.
    if (count == 0) return offset > stream->size ? 1 : 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    DWORD got = 0;
    if (!::ReadFile(stream->descriptor.pointer, buffer, static_cast<DWORD>(count), &got, &at)) return 0;
    return got;
}

// An open font file and its stream, closed when dropped.
class FontFile {
public:
    explicit FontFile(const fs::path& path) {
        handle_ = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return;
        DWORD high = 0;
        const DWORD low = ::GetFileSize(handle_, &high);
        if (low == INVALID_FILE_SIZE || high != 0 || low == 0 || low > 0x7fffffff) return;
        stream_.size = low;
        stream_.descriptor.pointer = handle_;
        stream_.read = read_stream;
        stream_.close = nullptr;  // the handle is this object's
        ok_ = true;
    }
    ~FontFile() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // Face `index` of the file; null when FreeType cannot read it.
    FT_Face open(FT_Library library, int index) {
        if (!ok_) return nullptr;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &stream_;
        stream_.pos = 0;  // each face of a collection is read from the file's start
        FT_Face face = nullptr;
        if (FT_Open_Face(library, &args, index, &face) != 0) return nullptr;
        return face;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    FT_StreamRec stream_{};
    bool ok_ = false;
};

std::optional<fs::path> fonts_known_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    std::optional<fs::path> out;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &text)) && text != nullptr)
        out = fs::path(std::wstring(text, ::lstrlenW(text)));
    ::CoTaskMemFree(text);
    return out;
}

bool font_file_name(const fs::path& file) {
    std::wstring ext = file.extension().native();
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext == L".ttf" || ext == L".otf" || ext == L".ttc" || ext == L".otc";
}

// The face's fitness for a sans-serif text from its style and its OS/2 table.
win::FaceFitness fitness_of(FT_Face face) {
    win::FaceTraits traits;
    traits.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    traits.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        traits.family_class = os2->sFamilyClass >> 8;
        traits.panose_family = os2->panose[0];
        traits.panose_serif = os2->panose[1];
    }
    return win::fitness_of(traits);
}

// The characters the face draws, as ascending ranges, from its Unicode map.
std::vector<std::pair<char32_t, char32_t>> drawn_ranges(FT_Face face) {
    std::vector<std::pair<char32_t, char32_t>> out;
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
        const auto ch = static_cast<char32_t>(c);
        if (!out.empty() && out.back().second + 1 == ch) out.back().second = ch;
        else out.emplace_back(ch, ch);
    }
    return out;
}

// The usable faces of one file (every face of a collection).
void read_faces(FT_Library library, const fs::path& path, std::vector<Face>& out) {
    FontFile file(path);
    int count = 1;
    for (int index = 0; index < count; ++index) {
        FT_Face face = file.open(library, index);
        if (face == nullptr) return;
        count = static_cast<int>(face->num_faces);
        if (FT_IS_SCALABLE(face) && !FT_HAS_COLOR(face) && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
            Face f{path, index, fitness_of(face), drawn_ranges(face)};
            if (!f.ranges.empty()) out.push_back(std::move(f));
        }
        FT_Done_Face(face);
    }
}

// Every usable face of the fonts folders, read once per process.
const std::vector<Face>& system_faces() {
    static const std::vector<Face> faces = [] {
        std::vector<Face> out;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) return out;
        for (const fs::path& folder : win::font_folders()) {
            std::vector<fs::path> files;
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (font_file_name(it->path()) && it->is_regular_file(ec)) files.push_back(it->path());
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files) read_faces(library, f, out);
        }
        FT_Done_FreeType(library);
        return out;
    }();
    return faces;
}

}  // namespace

std::vector<fs::path> win::font_folders() {
    std::vector<fs::path> out;
    if (auto fonts = fonts_known_folder(FOLDERID_Fonts)) out.push_back(*fonts);
    if (auto local = fonts_known_folder(FOLDERID_LocalAppData))
        out.push_back(*local / L"Microsoft" / L"Windows" / L"Fonts");
    return out;
}

win::FaceFitness win::fitness_of(const FaceTraits& t) {
    FaceFitness f;
    f.style = (t.bold ? 1 : 0) + (t.italic ? 1 : 0);
    // The OS/2 family class (8: sans serif; 1 to 7: serifs; 10 script, 12 symbols), else
    // the PANOSE kind (2: Latin text, its serif style 11 to 13 sans serif; 3 to 5 script,
    // decorative, pictures).
    const bool symbols = t.family_class == 10 || t.family_class == 12 || (t.panose_family >= 3 && t.panose_family <= 5);
    const bool sans = t.family_class == 8 || (t.panose_family == 2 && t.panose_serif >= 11 && t.panose_serif <= 13);
    const bool serif = (t.family_class >= 1 && t.family_class <= 7) ||
                       (t.panose_family == 2 && t.panose_serif >= 2 && t.panose_serif <= 10);
    f.kind = symbols ? 3 : sans ? 0 : serif ? 2 : 1;
    return f;
}

std::vector<SystemFace> faces_for_chars(std::span<const char32_t> chars) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::vector<SystemFace> out;
    if (chars.empty()) return out;
    const std::vector<Face>& faces = system_faces();
    std::vector<char32_t> left(chars.begin(), chars.end());
    std::sort(left.begin(), left.end());
    left.erase(std::unique(left.begin(), left.end()), left.end());
    std::vector<bool> used(faces.size(), false);
    while (!left.empty()) {
        // The fittest face, then the one that draws most of what is left, then the first.
        std::optional<std::size_t> best;
        std::tuple<int, int, std::size_t> best_key{};
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (used[i]) continue;
            const auto n = static_cast<std::size_t>(
                std::count_if(left.begin(), left.end(), [&](char32_t c) { return faces[i].draws(c); }));
            if (n == 0) continue;
            const std::tuple<int, int, std::size_t> key{-faces[i].fitness.style, -faces[i].fitness.kind, n};
            if (!best || key > best_key) best = i, best_key = key;
        }
        if (!best) break;
        used[*best] = true;
        SystemFace face{faces[*best].file, faces[*best].index, {}};
        std::vector<char32_t> rest;
        for (char32_t c : left) (faces[*best].draws(c) ? face.chars : rest).push_back(c);
        left = std::move(rest);
        out.push_back(std::move(face));
    }
    return out;
}

}  // namespace tf::platform
