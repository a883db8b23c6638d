// The panes' natural order: two names (the input cut at its first NUL) compare as their
// sort keys do, and the order is antisymmetric.
#include <compare>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "pane/sort.h"
#include "util/utf8.h"

namespace tf::fuzz {

int sort_order(const std::uint8_t* data, std::size_t size) {
    const auto names = fields(as_text(data, size), 2);
    const std::string_view a = names[0], b = names[1];
    if (!is_valid_utf8(a) || !is_valid_utf8(b)) return 0;
    const std::weak_ordering ab = natural_compare(a, b);
    const std::weak_ordering ba = natural_compare(b, a);
    check((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "the order is not antisymmetric");
    check(natural_compare(a, a) == 0, "a name is not equal to itself");
    const std::string ka = natural_key(a), kb = natural_key(b);
    const auto keys = ka <=> kb;
    check((keys < 0) == (ab < 0) && (keys == 0) == (ab == 0), "the sort keys compare otherwise than the names");
    return 0;
}

}  // namespace tf::fuzz
