// The configuration file's strict reader.
#include "app/config_read.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "util/utf8.h"

namespace tf::fuzz {

int config_json(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    auto config = parse_config(text);
    // A refused text is a normal result and passes; an accepted one must be valid UTF-8 over the
    // whole input, not just its strings.
    if (config) {
        check(is_valid_utf8(text), "a text that is not UTF-8 was read");
        force_session_slots(*config);
    }
    return 0;
}

}  // namespace tf::fuzz
