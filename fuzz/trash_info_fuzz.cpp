// The `.trashinfo` files of the freedesktop trash and their percent-encoded paths.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "platform/trash.h"

namespace tf::fuzz {

int trash_info(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    (void)platform::parse_trash_info(text);  // an info or none
    if (auto decoded = platform::percent_decode(text)) check(decoded->size() <= text.size(), "decoding made more");
    return 0;
}

}  // namespace tf::fuzz
