#pragma once
// The text of a path, and a path from text.
//
// A path holds the system's native form: bytes on Linux (UTF-8 by convention, but any bytes
// but '/' and NUL make a name), UTF-16 units on Windows, where the path type's narrow
// constructors and string() go through the ANSI code page, not UTF-8. Every conversion
// between a path and the program's UTF-8 text goes through path_utf8 and path_from_utf8.
//
// Where the native form is bytes, the text is the native string itself (path_utf8 returns a
// reference, no copy), invalid UTF-8 included. Where it is UTF-16, the text is UTF-8 with an
// unpaired surrogate written in its three-byte form (so that path_from_utf8(path_utf8(p))
// gives p back for any name the system holds); bytes that are not UTF-8 become U+FFFD.
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/utf8.h"

namespace tf {

// The native form of a path is the text (Linux) rather than UTF-16 units (Windows).
inline constexpr bool kNativePathIsText = std::is_same_v<std::filesystem::path::value_type, char>;

// UTF-16 units to UTF-8; an unpaired surrogate keeps its three-byte form.
template <class Unit>
requires(sizeof(Unit) == 2) std::string utf16_to_utf8(std::basic_string_view<Unit> in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = static_cast<char16_t>(in[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size()) {
            const char32_t low = static_cast<char16_t>(in[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        append_utf8(out, c);  // a surrogate left unpaired keeps its three-byte form
    }
    return out;
}

// UTF-8 to UTF-16 units. A three-byte surrogate form gives its unit back (the inverse of
// utf16_to_utf8); every other ill-formed sequence becomes one U+FFFD.
template <class Unit>
requires(sizeof(Unit) == 2) std::basic_string<Unit> utf8_to_utf16(std::string_view in) {
    std::basic_string<Unit> out;
    out.reserve(in.size());
    std::size_t i = 0;
    const auto cont = [&](std::size_t k) {
        return k < in.size() && (static_cast<unsigned char>(in[k]) & 0xC0) == 0x80;
    };
    while (i < in.size()) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            const char32_t v = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(in[i + 2]) & 0x3Fu);
            if (v >= 0x800) {
                c = v;
                len = 3;
            }
        } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            const char32_t v = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 12) |
                               ((static_cast<unsigned char>(in[i + 2]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(in[i + 3]) & 0x3Fu);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                c = v;
                len = 4;
            }
        }
        if (c >= 0x10000) {
            out.push_back(static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<Unit>(c));
        }
        i += len;
    }
    return out;
}

namespace detail {
template <class S>
std::string native_path_to_utf8(const S& s) {
    if constexpr (std::is_same_v<typename S::value_type, char>) return std::string(s);
    else return utf16_to_utf8(std::basic_string_view<typename S::value_type>(s));
}
template <class Unit>
std::basic_string<Unit> utf8_to_native_path(std::string_view s) {
    if constexpr (std::is_same_v<Unit, char>) return std::string(s);
    else return utf8_to_utf16<Unit>(s);
}
}  // namespace detail

// The UTF-8 text of a path: a reference to the native string where that is the text, a new
// string otherwise. Bind it to `const std::string&` (or use it within one expression). A
// temporary path gives its text by value, never a reference into the temporary.
inline decltype(auto) path_utf8(const std::filesystem::path& p) {
    if constexpr (kNativePathIsText) return (p.native());
    else return detail::native_path_to_utf8(p.native());
}
inline std::string path_utf8(std::filesystem::path&& p) { return detail::native_path_to_utf8(p.native()); }

// A path from UTF-8 text.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(detail::utf8_to_native_path<std::filesystem::path::value_type>(text));
}
inline std::filesystem::path path_from_utf8(std::string&& text) {
    if constexpr (kNativePathIsText) return std::filesystem::path(std::move(text));
    else return path_from_utf8(std::string_view(text));
}
inline std::filesystem::path path_from_utf8(const std::string& text) { return path_from_utf8(std::string_view(text)); }
inline std::filesystem::path path_from_utf8(const char* text) { return path_from_utf8(std::string_view(text)); }

// The path as text to show: its UTF-8 text with every ill-formed sequence as U+FFFD.
std::string path_display(const std::filesystem::path& p);

}  // namespace tf
