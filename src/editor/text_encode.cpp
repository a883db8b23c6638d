#include "editor/text_encode.h"

#include "platform/file_ops.h"
#include "util/text_case.h"

namespace tf {
namespace {

void append_utf16(std::string& out, char32_t c, bool big_endian) {
    auto unit = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        if (big_endian) {
            out += hi;
            out += lo;
        } else {
            out += lo;
            out += hi;
        }
    };
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        unit(static_cast<char16_t>(0xD800 + (v >> 10)));
        unit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        unit(static_cast<char16_t>(c));
    }
}

}  // namespace

std::string encode_text(std::string_view text, const DecodedText& loaded) {
    if (!loaded.trailing_line_break && text.ends_with('\n')) text.remove_suffix(1);
    const std::string_view line_break = loaded.line_ending == LineEnding::CrLf ? "\r\n"
                                        : loaded.line_ending == LineEnding::Cr ? "\r"
                                                                               : "\n";
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') lines += line_break;
        else lines += c;
    }
    switch (loaded.encoding) {
        case TextEncoding::Utf8: return lines;
        case TextEncoding::Utf8Bom: return "\xEF\xBB\xBF" + lines;
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be: {
            const bool be = loaded.encoding == TextEncoding::Utf16Be;
            std::string out = be ? "\xFE\xFF" : "\xFF\xFE";
            out.reserve(2 + lines.size() * 2);
            for (std::size_t i = 0; i < lines.size();) append_utf16(out, decode_utf8_at(lines, i), be);
            return out;
        }
    }
    return lines;
}

std::expected<void, AtomicWriteError> atomic_write_file(const std::filesystem::path& target, std::string_view bytes) {
    auto fail = [](Error e, bool no_temporary = false) {
        return std::unexpected(AtomicWriteError{std::move(e), no_temporary});
    };
    const auto existing = platform::stat_info(target);
    std::filesystem::path temp;
    Result<platform::WriteFile> file = std::unexpected(Error{});
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = platform::temp_path_beside(target);
        file = existing ? platform::WriteFile::create_new(temp, existing->mode & 07777)
                        : platform::WriteFile::create_new_user_file(temp);
        if (file || !platform::is_already_exists(file.error())) break;
    }
    if (!file) return fail(file.error(), true);
    auto written = file->write_all(bytes.data(), bytes.size());
    if (written) written = file->datasync();
    if (written) written = file->close();
    if (written) written = platform::rename_replace(temp, target);
    if (!written) {
        (void)platform::remove_file(temp);
        return fail(written.error());
    }
    return {};
}

}  // namespace tf
