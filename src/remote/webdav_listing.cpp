#include "remote/webdav_listing.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "remote/remote_names.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace tf {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits with an optional leading '+': the value, none on anything else or on overflow.
template <class T>
std::optional<T> parse_decimal(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parse_signed(std::string_view s) {
    bool negative = false;
    if (s.starts_with('-')) {
        negative = true;
        s.remove_prefix(1);
    }
    auto v = parse_decimal<std::uint64_t>(s);
    if (!v || *v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return negative ? -static_cast<std::int64_t>(*v) : static_cast<std::int64_t>(*v);
}

// Days from 1970-01-01 to the first day of the month of the proleptic Gregorian calendar.
std::optional<std::int64_t> days_from_civil(std::int64_t y, unsigned m) {
    // Far past any file time: refused before the arithmetic can overflow.
    if (y < -1'000'000'000 || y > 1'000'000'000) return std::nullopt;
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5;  // first day of the month
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::vector<std::string_view> split_blanks(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() &&
               (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
            ++i;
        const std::size_t start = i;
        while (i < s.size() &&
               !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
            ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// "h:m:s", each an unsigned decimal number.
std::optional<std::array<std::uint64_t, 3>> split_colons(std::string_view s) {
    std::array<std::uint64_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t colon = s.find(':');
        if ((i < 2) != (colon != std::string_view::npos)) return std::nullopt;
        auto v = parse_decimal<std::uint64_t>(s.substr(0, colon));
        if (!v) return std::nullopt;
        out[i] = *v;
        if (colon != std::string_view::npos) s.remove_prefix(colon + 1);
    }
    return out;
}

// The local name: after the first ':', lower-cased in ASCII.
std::string local_name(std::string_view name) {
    if (auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The character of an entity or character reference (without '&' and ';'); none for an
// entity the reader does not define or an invalid reference.
std::optional<std::string> reference_text(std::string_view ref) {
    if (ref == "lt") return "<";
    if (ref == "gt") return ">";
    if (ref == "amp") return "&";
    if (ref == "apos") return "'";
    if (ref == "quot") return "\"";
    if (!ref.starts_with('#') || ref.size() < 2) return std::nullopt;
    std::uint32_t cp = 0;
    std::string_view digits = ref.substr(1);
    int base = 10;
    if (digits.front() == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    std::string out;
    append_utf8(out, static_cast<char32_t>(cp));
    return out;
}

// One segment percent-decoded, kept as written when the decoded bytes are not UTF-8.
std::string decoded_segment(std::string_view raw) {
    if (raw.find('%') == std::string_view::npos) return std::string(raw);
    std::string d = webdav_percent_decode(raw);
    return is_valid_utf8(d) ? d : std::string(raw);
}

// Appends the segments of a '/'-separated path, each decoded, to `out`: empty segments
// are skipped, "." stays in place and ".." goes up one (never above the top).
void append_segments(std::string_view path, std::vector<std::string>& out, bool decode) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view raw = path.substr(start, slash - start);
        start = slash + 1;
        if (raw.empty()) continue;
        std::string segment = decode ? decoded_segment(raw) : std::string(raw);
        if (segment == ".") continue;
        if (segment == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(std::move(segment));
    }
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The scheme, host and port of an absolute URL, lower-cased, the port filled in for http
// and https; and where its path starts (its end when it has none). None when the text
// does not start with a scheme and "://".
struct UrlOrigin {
    std::string scheme;
    std::string host;
    std::string port;
    std::size_t path_at = 0;
    bool operator==(const UrlOrigin& o) const { return scheme == o.scheme && host == o.host && port == o.port; }
};

std::optional<UrlOrigin> url_origin(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    for (std::size_t i = 0; i < sep; ++i) {
        const char c = url[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
    }
    UrlOrigin o;
    o.scheme = ascii_lower(url.substr(0, sep));
    const std::size_t auth_at = sep + 3;
    std::size_t auth_end = url.find_first_of("/?#", auth_at);
    if (auth_end == std::string_view::npos) auth_end = url.size();
    o.path_at = auth_end;
    std::string_view authority = url.substr(auth_at, auth_end - auth_at);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::size_t colon = std::string_view::npos;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        if (close + 1 < authority.size() && authority[close + 1] == ':') colon = close + 1;
    } else {
        colon = authority.rfind(':');
    }
    o.host = ascii_lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) o.port = std::string(authority.substr(colon + 1));
    if (o.port.empty()) o.port = o.scheme == "https" ? "443" : o.scheme == "http" ? "80" : "";
    return o;
}

// The decoded, dot-resolved segments of the path an href names: the path of an absolute
// URL of the request's origin (none for another origin), a path from the top, or a path
// relative to the listed folder.
std::optional<std::vector<std::string>> href_segments(std::string_view href, const std::vector<std::string>& folder,
                                                      std::string_view origin) {
    std::vector<std::string> out;
    if (auto o = url_origin(href)) {
        const auto asked = url_origin(origin);
        if (!asked || !(*o == *asked)) return std::nullopt;
        std::string_view path = href.substr(o->path_at);
        path = path.substr(0, path.find_first_of("?#"));
        append_segments(path, out, true);
        return out;
    }
    if (!href.starts_with('/')) out = folder;
    append_segments(href, out, true);
    return out;
}

struct Walk {
    bool in_response = false;
    std::string current;
    MultistatusResponse response;
    std::vector<std::string> requested;  // the listed folder's segments, as given
    std::string_view origin;
    std::vector<RemoteEntry> entries;
    bool self_collection = false;  // the folder's own response marks a collection

    void open(std::string_view name) {
        std::string local = local_name(name);
        if (local == "response") {
            response = {};
            in_response = true;
        } else if (in_response && local == "collection") {
            response.collection = true;
        }
        current = std::move(local);
    }
    void empty_element(std::string_view name) {
        if (in_response && local_name(name) == "collection") response.collection = true;
    }
    void close(std::string_view name) {
        if (in_response && local_name(name) == "response") {
            finish();
            in_response = false;
        }
        current.clear();
    }
    // Raw text with its references still written out: text runs and references reach
    // the field one piece at a time.
    void text(std::string_view raw) {
        if (!in_response) return;
        std::size_t i = 0;
        while (i < raw.size()) {
            const std::size_t amp = raw.find('&', i);
            if (amp == std::string_view::npos) {
                webdav_store_prop_text(response, current, raw.substr(i));
                return;
            }
            if (amp > i) webdav_store_prop_text(response, current, raw.substr(i, amp - i));
            const std::size_t semi = raw.find(';', amp + 1);
            if (semi == std::string_view::npos) {
                webdav_store_prop_text(response, current, raw.substr(amp));
                return;
            }
            if (auto t = reference_text(raw.substr(amp + 1, semi - amp - 1)))
                webdav_store_prop_text(response, current, *t);
            i = semi + 1;
        }
    }
    void finish() {
        auto segments = href_segments(response.href, requested, origin);
        if (segments && *segments == requested) {
            if (response.collection) self_collection = true;
            return;
        }
        // Another server's response, or one that is not a direct child.
        if (!segments || segments->size() != requested.size() + 1 ||
            !std::equal(requested.begin(), requested.end(), segments->begin()))
            return;
        // The name is the last segment, decoded on its own so that an encoded '/' can never
        // split it (such a name is refused below); the display name could name another
        // resource and is not used.
        std::string name = std::move(segments->back());
        if (!remote_name_acceptable(name)) return;
        RemoteEntry e;
        e.name = std::move(name);
        e.size = response.size;
        e.modified = webdav_parse_http_date(response.last_modified);
        e.is_dir = response.collection;
        entries.push_back(std::move(e));
    }
};

std::string reader_error(const pugi::xml_parse_result& r) {
    const bool ill_formed =
        r.status == pugi::status_end_element_mismatch || r.status == pugi::status_append_invalid_root;
    std::string out = ill_formed ? "ill-formed document: " : "syntax error: ";
    out += r.description();
    out += " at byte ";
    out += std::to_string(r.offset);
    return out;
}

}  // namespace

std::string webdav_percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

void webdav_store_prop_text(MultistatusResponse& response, std::string_view element, std::string_view text) {
    if (element == "href") {
        response.href += text;
    } else if (element == "displayname") {
        response.display_name += text;
    } else if (element == "getlastmodified") {
        response.last_modified += text;
    } else if (element == "getcontentlength") {
        if (auto v = parse_decimal<std::uint64_t>(trim_unicode_space(text))) response.size = *v;
    }
}

std::optional<FileTime> webdav_parse_http_date(std::string_view text) {
    const std::string trimmed = trim_unicode_space(text);
    const auto pieces = split_blanks(trimmed);
    if (pieces.size() != 6) return std::nullopt;
    static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto day = parse_decimal<std::uint64_t>(pieces[1]);
    unsigned month = 0;
    for (unsigned i = 0; i < kMonths.size(); ++i)
        if (pieces[2] == kMonths[i]) month = i + 1;
    const auto year = parse_signed(pieces[3]);
    const auto clock = split_colons(pieces[4]);
    if (!day || month == 0 || !year || !clock) return std::nullopt;
    const auto first = days_from_civil(*year, month);
    if (!first) return std::nullopt;
    // day, hours, minutes and seconds are added as they are; an overflow gives no time.
    std::int64_t t = 0;
    if (*day > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    std::int64_t days = 0;
    if (__builtin_add_overflow(*first, static_cast<std::int64_t>(*day) - 1, &days)) return std::nullopt;
    if (__builtin_mul_overflow(days, std::int64_t{86400}, &t)) return std::nullopt;
    static constexpr std::array<std::int64_t, 3> kScale{3600, 60, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        if ((*clock)[i] > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        std::int64_t part = 0;
        if (__builtin_mul_overflow(static_cast<std::int64_t>((*clock)[i]), kScale[i], &part)) return std::nullopt;
        if (__builtin_add_overflow(t, part, &t)) return std::nullopt;
    }
    if (t < 0) return std::nullopt;
    const FileTime ft = file_time_from_unix(t, 0);
    if (ft == std::numeric_limits<FileTime>::max()) return std::nullopt;
    return ft;
}

namespace {

Result<Walk> walk_multistatus(std::string_view body, std::string_view requested_path, std::string_view origin) {
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    pugi::xml_document doc;
    // References are kept as written and decoded by the walk; white-space-only text is
    // kept (it counts inside an href).
    const unsigned flags = pugi::parse_ws_pcdata | pugi::parse_eol | pugi::parse_cdata;
    const pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size(), flags, pugi::encoding_utf8);
    if (parsed.status == pugi::status_no_document_element) return Walk{};
    if (!parsed) return std::unexpected(Error{reader_error(parsed), std::nullopt});

    Walk w;
    append_segments(requested_path, w.requested, false);
    w.origin = origin;
    // Without recursion: a deeply nested reply cannot exhaust the stack.
    pugi::xml_node n = doc.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            if (n.first_child()) {
                w.open(n.name());
                n = n.first_child();
                continue;
            }
            w.empty_element(n.name());
        } else if (n.type() == pugi::node_pcdata) {
            w.text(n.value());
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            if (!n || n.type() == pugi::node_document) {
                n = pugi::xml_node();
                break;
            }
            w.close(n.name());
        }
        if (n) n = n.next_sibling();
    }
    return w;
}

}  // namespace

Result<std::vector<RemoteEntry>> webdav_parse_multistatus(std::string_view body, std::string_view requested_path,
                                                          std::string_view origin) {
    auto w = walk_multistatus(body, requested_path, origin);
    if (!w) return std::unexpected(std::move(w.error()));
    return std::move(w->entries);
}

bool webdav_multistatus_is_collection(std::string_view body, std::string_view requested_path, std::string_view origin) {
    auto w = walk_multistatus(body, requested_path, origin);
    return w && w->self_collection;
}

}  // namespace tf
