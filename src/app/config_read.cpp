#include "app/config_read.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/config_paths.h"
#include "platform/file_read.h"
#include "util/utf8.h"

namespace tf {
namespace {

// Thrown inside the reader only; parse_config turns it into an Error.
struct Failure {
    std::string what;
    std::size_t at;
};

constexpr int kMaxDepth = 256;  // nesting limit of skipped (unknown) values

template <class E>
struct EnumName {
    std::string_view name;
    E value;
};

constexpr EnumName<Theme> kThemes[] = {{"Dark", Theme::Dark}, {"Light", Theme::Light}};
constexpr EnumName<Lang> kLangs[] = {{"Fr", Lang::Fr}, {"En", Lang::En}};
constexpr EnumName<ViewMode> kViewModes[] = {
    {"List", ViewMode::List}, {"Icons", ViewMode::Icons}, {"LargeIcons", ViewMode::LargeIcons}};
constexpr EnumName<PaneSide> kSides[] = {{"Left", PaneSide::Left}, {"Right", PaneSide::Right}};
constexpr EnumName<RemoteProtocol> kProtocols[] = {
    {"Ftp", RemoteProtocol::Ftp}, {"Sftp", RemoteProtocol::Sftp}, {"WebDav", RemoteProtocol::WebDav}};
constexpr EnumName<SortColumn> kColumns[] = {{"Name", SortColumn::Name},
                                             {"Extension", SortColumn::Extension},
                                             {"Size", SortColumn::Size},
                                             {"Modified", SortColumn::Modified}};
constexpr EnumName<SortOrder> kOrders[] = {{"Asc", SortOrder::Asc}, {"Desc", SortOrder::Desc}};

// Whether the magnitude of the JSON number `t` is below 1 (decimal exponent < 0).
bool below_one(std::string_view t) {
    if (!t.empty() && t[0] == '-') t.remove_prefix(1);
    const std::size_t e = t.find_first_of("eE");
    long long exp = 0;
    if (e != std::string_view::npos) {
        std::string_view x = t.substr(e + 1);
        const bool neg = !x.empty() && x[0] == '-';
        if (!x.empty() && (x[0] == '-' || x[0] == '+')) x.remove_prefix(1);
        for (char c : x) {
            exp = exp * 10 + (c - '0');
            if (exp > 1'000'000'000) break;  // saturate
        }
        if (neg) exp = -exp;
        t = t.substr(0, e);
    }
    const std::size_t dot = t.find('.');
    const std::string_view int_part = t.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view{} : t.substr(dot + 1);
    long long mag = 0;
    if (int_part != "0") {
        mag = static_cast<long long>(int_part.size()) - 1;
    } else {
        const std::size_t k = frac.find_first_not_of('0');
        if (k == std::string_view::npos) return true;  // zero
        mag = -static_cast<long long>(k) - 1;
    }
    return mag + exp < 0;
}

// One field of a record: its key, whether a missing key rejects the file, its reader.
struct Field {
    std::string_view key;
    bool required;
    std::function<void()> read;
};

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    [[noreturn]] void fail(std::string what) const { throw Failure{std::move(what), i_}; }

    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    // Next byte after whitespace, 0 at the end.
    char peek() {
        ws();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    bool at_end() {
        ws();
        return i_ == s_.size();
    }
    void expect(char c) {
        if (peek() != c) fail(fmt::format("expected '{}'", c));
        ++i_;
    }
    void literal(std::string_view word) {
        ws();
        if (s_.substr(i_, word.size()) != word) fail(fmt::format("expected {}", word));
        i_ += word.size();
    }
    bool take_null() {
        if (peek() != 'n') return false;
        literal("null");
        return true;
    }

    // ---- JSON tokens ----

    std::string string() {
        if (peek() != '"') fail("expected a string");
        ++i_;
        std::string out;
        for (;;) {
            if (i_ >= s_.size()) fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c < 0x20) fail("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);  // the whole text is valid UTF-8
                ++i_;
                continue;
            }
            if (++i_ >= s_.size()) fail("unterminated string");
            const char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone low surrogate escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (s_.substr(i_, 2) != "\\u") fail("lone high surrogate escape");
                        i_ += 2;
                        const std::uint32_t lo = hex4();
                        if (lo < 0xDC00 || lo > 0xDFFF) fail("lone high surrogate escape");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    append_utf8(out, static_cast<char32_t>(cp));
                    break;
                }
                default: --i_; fail("invalid escape");
            }
        }
    }

    // A number per RFC 8259, returned as its text.
    std::string_view number() {
        ws();
        const std::size_t start = i_;
        auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        if (!digit()) fail("expected a number");
        if (s_[i_] == '0') ++i_;
        else
            while (digit()) ++i_;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digit()) fail("malformed number");
            while (digit()) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digit()) fail("malformed number");
            while (digit()) ++i_;
        }
        return s_.substr(start, i_ - start);
    }

    // Any well-formed JSON value, discarded.
    void skip_value(int depth = 0) {
        if (depth > kMaxDepth) fail("nesting too deep");
        switch (peek()) {
            case '{':
                ++i_;
                if (peek() == '}') { ++i_; return; }
                for (;;) {
                    string();
                    expect(':');
                    skip_value(depth + 1);
                    if (peek() == ',') { ++i_; continue; }
                    expect('}');
                    return;
                }
            case '[':
                ++i_;
                if (peek() == ']') { ++i_; return; }
                for (;;) {
                    skip_value(depth + 1);
                    if (peek() == ',') { ++i_; continue; }
                    expect(']');
                    return;
                }
            case '"': string(); return;
            case 't': literal("true"); return;
            case 'f': literal("false"); return;
            case 'n': literal("null"); return;
            default: number(); return;
        }
    }

    // ---- typed values ----

    bool boolean() {
        const char c = peek();
        if (c == 't') { literal("true"); return true; }
        if (c == 'f') { literal("false"); return false; }
        fail("expected true or false");
    }

    std::uint64_t unsigned_int(std::uint64_t max) {
        const std::size_t at = (ws(), i_);
        const std::string_view t = number();
        if (t.find_first_of("-.eE") != std::string_view::npos) {
            i_ = at;
            fail("expected an unsigned integer");
        }
        std::uint64_t v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || v > max) {
            i_ = at;
            fail("integer out of range");
        }
        return v;
    }

    // Any JSON number, to the nearest 32-bit float; a value too large for one fails.
    float f32() {
        const std::size_t at = (ws(), i_);
        const std::string_view t = number();
        float f = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), f);
        if (r.ec == std::errc() && std::isfinite(f)) return f;
        // Out of range is an overflow (fails) or an underflow to zero (reads as zero).
        if (r.ec == std::errc::result_out_of_range && below_one(t)) return t[0] == '-' ? -0.0f : 0.0f;
        i_ = at;
        fail("number does not fit a 32-bit float");
    }

    template <class E, std::size_t N>
    E enumeration(const EnumName<E> (&names)[N]) {
        auto lookup = [&](const std::string& name, std::size_t at) {
            for (const auto& n : names)
                if (n.name == name) return n.value;
            i_ = at;
            fail(fmt::format("unknown variant \"{}\"", name));
        };
        const char c = peek();
        const std::size_t at = i_;
        if (c == '"') return lookup(string(), at);
        if (c == '{') {
            ++i_;
            const std::size_t key_at = (ws(), i_);
            const std::string name = string();
            const E v = lookup(name, key_at);
            expect(':');
            if (!take_null()) fail("expected null as the value of a variant");
            expect('}');
            return v;
        }
        fail("expected an enumeration name");
    }

    template <class F>
    void list(F&& element) {
        expect('[');
        if (peek() == ']') { ++i_; return; }
        for (;;) {
            element();
            if (peek() == ',') { ++i_; continue; }
            expect(']');
            return;
        }
    }

    // A record in object or array form. Returns which fields were present.
    std::vector<bool> record(std::string_view what, std::span<const Field> fields) {
        std::vector<bool> seen(fields.size(), false);
        const char c = peek();
        if (c == '{') {
            ++i_;
            if (peek() == '}') {
                ++i_;
            } else {
                for (;;) {
                    const std::size_t key_at = (ws(), i_);
                    const std::string key = string();
                    expect(':');
                    std::size_t k = 0;
                    while (k < fields.size() && fields[k].key != key) ++k;
                    if (k == fields.size()) {
                        skip_value();
                    } else {
                        if (seen[k]) {
                            i_ = key_at;
                            fail(fmt::format("repeated key \"{}\"", key));
                        }
                        fields[k].read();
                        seen[k] = true;
                    }
                    if (peek() == ',') { ++i_; continue; }
                    expect('}');
                    break;
                }
            }
        } else if (c == '[') {
            ++i_;
            if (peek() == ']') {
                ++i_;
            } else {
                for (std::size_t k = 0;; ++k) {
                    if (k == fields.size()) fail(fmt::format("too many values for {}", what));
                    fields[k].read();
                    seen[k] = true;
                    if (peek() == ',') { ++i_; continue; }
                    expect(']');
                    break;
                }
            }
        } else {
            fail(fmt::format("expected {} as an object or an array", what));
        }
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (fields[k].required && !seen[k])
                fail(fmt::format("{} lacks \"{}\"", what, fields[k].key));
        return seen;
    }

    // ---- the records ----

    TabSnapshot tab_snapshot() {
        TabSnapshot t;
        const Field f[] = {
            {"path", true, [&] { t.path = string(); }},
            {"sort_column", true, [&] { t.sort_column = enumeration(kColumns); }},
            {"sort_order", true, [&] { t.sort_order = enumeration(kOrders); }},
            {"pinned", false, [&] { t.pinned = boolean(); }},
        };
        record("a tab snapshot", f);
        return t;
    }

    PaneSnapshot pane_snapshot() {
        PaneSnapshot p;
        const Field f[] = {
            {"tabs", true, [&] { list([&] { p.tabs.push_back(tab_snapshot()); }); }},
            {"active", true, [&] { p.active = unsigned_int(std::numeric_limits<std::uint64_t>::max()); }},
        };
        record("a pane snapshot", f);
        return p;
    }

    TabSession session() {
        TabSession s;
        const Field f[] = {
            {"name", true, [&] { s.name = string(); }},
            {"left", true, [&] { s.left = pane_snapshot(); }},
            {"right", true, [&] { s.right = pane_snapshot(); }},
            {"active_side", true, [&] { s.active_side = enumeration(kSides); }},
            {"view_mode", true, [&] { s.view_mode = enumeration(kViewModes); }},
            {"saved_at", true, [&] { s.saved_at = string(); }},
        };
        record("a session", f);
        return s;
    }

    RemoteFavorite remote_favorite() {
        RemoteFavorite r;
        const Field f[] = {
            {"label", true, [&] { r.label = string(); }},
            {"protocol", true, [&] { r.protocol = enumeration(kProtocols); }},
            {"host", true, [&] { r.host = string(); }},
            {"port", true, [&] { r.port = static_cast<std::uint16_t>(unsigned_int(65535)); }},
            {"username", true, [&] { r.username = string(); }},
            {"root_path", true, [&] { r.root_path = string(); }},
            {"insecure_http", false, [&] { r.insecure_http = boolean(); }},
            {"password_protected", false,
             [&] {
                 if (take_null()) r.password_protected.reset();
                 else r.password_protected = string();
             }},
        };
        record("a remote favorite", f);
        return r;
    }

    AppConfig app_config() {
        AppConfig c;  // per-key defaults, but for the two paths (set below when missing)
        const Field f[] = {
            {"theme", true, [&] { c.theme = enumeration(kThemes); }},
            {"favorites", false, [&] { list([&] { c.favorites.push_back(string()); }); }},
            {"left_path", false, [&] { c.left_path = string(); }},
            {"right_path", false, [&] { c.right_path = string(); }},
            {"show_hidden", false, [&] { c.show_hidden = boolean(); }},
            {"window_size", false,
             [&] {
                 expect('[');
                 c.window_size[0] = f32();
                 expect(',');
                 c.window_size[1] = f32();
                 expect(']');
             }},
            {"font_size", false, [&] { c.font_size = f32(); }},
            {"remote_favorites", false,
             [&] { list([&] { c.remote_favorites.push_back(remote_favorite()); }); }},
            {"view_mode", false, [&] { c.view_mode = enumeration(kViewModes); }},
            {"verify_after_copy", false, [&] { c.verify_after_copy = boolean(); }},
            {"sessions", false,
             [&] {
                 list([&] {
                     if (take_null()) c.sessions.emplace_back(std::nullopt);
                     else c.sessions.emplace_back(session());
                 });
             }},
            {"active_session", false,
             [&] {
                 if (take_null()) c.active_session.reset();
                 else c.active_session = unsigned_int(std::numeric_limits<std::uint64_t>::max());
             }},
            {"lang", false, [&] { c.lang = enumeration(kLangs); }},
            {"hide_about_on_startup", false, [&] { c.hide_about_on_startup = boolean(); }},
            {"scale", false, [&] { c.scale = f32(); }},
        };
        const std::vector<bool> seen = record("the configuration", f);
        if (!seen[2]) c.left_path = default_pane_path_text();
        if (!seen[3]) c.right_path = default_pane_path_text();
        return c;
    }

private:
    std::uint32_t hex4() {
        if (s_.size() - i_ < 4) fail("short \\u escape");
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') v |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= static_cast<std::uint32_t>(h - 'A' + 10);
            else { --i_; fail("invalid \\u escape"); }
        }
        return v;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

AppConfig app_config_default() {
    AppConfig c;
    const std::string home = default_pane_path_text();  // looked up once
    c.theme = Theme::Dark;
    c.favorites = {home};
    c.left_path = home;
    c.right_path = home;
    c.sessions.assign(kSessionSlots, std::nullopt);
    return c;
}

tf::Result<AppConfig> parse_config(std::string_view text) {
    if (!is_valid_utf8(text)) return std::unexpected(Error{"config: the text is not valid UTF-8", {}});
    Reader r(text);
    try {
        const char c = r.peek();
        if (c != '{' && c != '[') r.fail("expected an object or an array at the top level");
        AppConfig config = r.app_config();
        if (!r.at_end()) r.fail("text after the top-level value");
        return config;
    } catch (const Failure& f) {
        return std::unexpected(Error{fmt::format("config: {} at byte {}", f.what, f.at), {}});
    }
}

ConfigLoad load_config() {
    const std::filesystem::path path = config_file_path();
    auto file = platform::read_whole_file(path, kConfigFileMaxBytes);
    if (!file) return ConfigLoad{app_config_default(), !platform::is_not_found(file.error())};
    if (!file->too_large) {
        if (auto parsed = parse_config(file->bytes)) return ConfigLoad{std::move(*parsed), false};
    }
    return ConfigLoad{app_config_default(), true};
}

void force_session_slots(AppConfig& config) { config.sessions.resize(kSessionSlots); }

}  // namespace tf
