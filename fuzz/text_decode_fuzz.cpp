// The editor's reading of a file's bytes: the not-text test, the encoding, the line
// endings. What it gives is UTF-8 with LF line breaks only.
#include <variant>

#include "editor/text_decode.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "util/utf8.h"

namespace tf::fuzz {

int text_decode(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = as_text(data, size);
    const auto decoded = decode_text_bytes(bytes);
    if (const auto* text = std::get_if<DecodedText>(&decoded)) {
        check(is_valid_utf8(text->text), "decoded text is not UTF-8");
        check(text->text.find('\r') == std::string::npos, "decoded text keeps a CR");
    }
    (void)looks_like_text(bytes);  // either answer: it must only not crash
    return 0;
}

}  // namespace tf::fuzz
