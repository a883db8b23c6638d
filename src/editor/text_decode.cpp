#include "editor/text_decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/error.h"
#include "util/lang.h"
#include "util/utf8.h"

namespace tf {
namespace {

// UTF-16 without its mark to UTF-8; false on a NUL unit or an unpaired surrogate.
bool utf16_to_utf8(std::string_view b, bool big_endian, std::string& out) {
    if (b.size() % 2 != 0) return false;
    auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(b[i]), c = static_cast<unsigned char>(b[i + 1]);
        return big_endian ? static_cast<char16_t>(a << 8 | c) : static_cast<char16_t>(c << 8 | a);
    };
    for (std::size_t i = 0; i < b.size(); i += 2) {
        const char16_t u = unit(i);
        if (u == 0) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= b.size()) return false;
            const char16_t l = unit(i + 2);
            if (l < 0xDC00 || l > 0xDFFF) return false;
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (l - 0xDC00));
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            append_utf8(out, u);
        }
    }
    return true;
}

// Line breaks to LF, with what was found.
void normalise_lines(DecodedText& d, std::string raw) {
    std::size_t lf = 0, crlf = 0, cr = 0;
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
            out += '\n';
        } else {
            if (c == '\n') ++lf;
            out += c;
        }
    }
    d.mixed_line_endings = (lf > 0) + (crlf > 0) + (cr > 0) > 1;
    if (crlf >= lf && crlf >= cr && crlf > 0) d.line_ending = LineEnding::CrLf;
    else if (cr > lf && cr > crlf) d.line_ending = LineEnding::Cr;
    else d.line_ending = LineEnding::Lf;
    d.trailing_line_break = !out.empty() && out.back() == '\n';
    d.text = std::move(out);
}

}  // namespace

std::variant<DecodedText, DecodeNotText> decode_text_bytes(std::string_view b) {
    DecodedText d;
    std::string raw;
    if (b.starts_with("\xEF\xBB\xBF")) {
        d.encoding = TextEncoding::Utf8Bom;
        raw.assign(b.substr(3));
    } else if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF")) {
        const bool be = b[0] == '\xFE';
        d.encoding = be ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
        if (!utf16_to_utf8(b.substr(2), be, raw)) return DecodeNotText{};
        normalise_lines(d, std::move(raw));
        return d;
    } else {
        d.encoding = TextEncoding::Utf8;
        raw.assign(b);
    }
    if (raw.find('\0') != std::string::npos || !is_valid_utf8(raw)) return DecodeNotText{};
    normalise_lines(d, std::move(raw));
    return d;
}

DecodeResult decode_text_file(const std::filesystem::path& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; only regular files
    // are read past the check below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return DecodeReadError{os_error_text(errno)};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return DecodeReadError{os_error_text(errno)};
    if (S_ISDIR(st.st_mode)) return DecodeReadError{os_error_text(EISDIR)};
    if (!S_ISREG(st.st_mode)) return DecodeReadError{std::string(tr("pas un fichier ordinaire", "not a regular file"))};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kEditorMaxFileSize) return DecodeTooLarge{size};
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // Read to the end (a file may grow between fstat and read: at most one byte past the limit).
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > kEditorMaxFileSize) return DecodeTooLarge{bytes.size()};
            bytes.resize(bytes.size() + 65536);
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return DecodeReadError{os_error_text(errno)};
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    if (done > kEditorMaxFileSize) return DecodeTooLarge{done};
    auto d = decode_text_bytes(bytes);
    if (std::holds_alternative<DecodeNotText>(d)) return DecodeNotText{};
    DecodedFile f;
    f.decoded = std::move(std::get<DecodedText>(d));
    f.size = done;
    f.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return f;
}

}  // namespace tf
