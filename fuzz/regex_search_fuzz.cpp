// The regular-expression engine on a typed pattern: the input is one byte of options,
// then the pattern, a NUL, the subject, a NUL and a replacement template. Matches come
// left to right, inside the subject, without overlap.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "util/regex.h"

namespace tf::fuzz {

int regex_search(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    RegexOptions options;
    options.caseless = (data[0] & 1) != 0;
    options.multiline = (data[0] & 2) != 0;
    options.dollar_endonly = (data[0] & 4) != 0;
    options.match_limit = 100'000;
    const auto parts = fields(as_text(data + 1, size - 1), 3);
    auto re = Regex::compile(parts[0], options);
    if (!re) return 0;
    const RegexTemplate tmpl(parts[2], *re);
    std::size_t last_end = 0;
    int count = 0;
    std::string replaced;
    re->find_all(parts[1], [&](const RegexMatch& m) {
        check(m.start() <= m.end() && m.end() <= parts[1].size(), "a match outside the subject");
        check(m.start() >= last_end, "matches overlap or go backwards");
        last_end = m.end();
        tmpl.expand(m, replaced);
        return ++count < 10'000 && replaced.size() < (1u << 20);
    });
    (void)re->is_match(parts[1]);  // either answer
    return 0;
}

}  // namespace tf::fuzz
