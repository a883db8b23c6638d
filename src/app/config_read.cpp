/*
 * Turns JSON text into a configuration record in two passes and falls back to defaults when the
 * file cannot be used. The JSON library first feeds its events to a sink, which flattens them into
 * a token list with byte positions. A reader then walks that list once, guided by a table of
 * fields for each record. Reader errors are thrown as Failure and become an Error in parse_config;
 * load_config drops that text and returns a flag beside the defaults. The sink owns the tokens, so
 * it has to outlive the reader.
 */
#include "app/config_read.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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

// The 256th open container still passes and the 257th stops the parse. Containers under unknown
// keys count too, because the sink sees them before the reader skips them.
constexpr int kMaxDepth = 256;  // nesting limit of the whole text

// Pairs the spelling used in the file with its enumerator. Names are compared exactly, case
// included, and a name missing from its table rejects the file.
template <class E>
struct EnumName {
    std::string_view name;
    E value;
};

// These spellings are part of the file format: renaming one makes files that hold the old name
// unreadable.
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
    // The sign does not matter for the magnitude, and removing it lets the integer part be
    // compared with "0" below.
    if (!t.empty() && t[0] == '-') t.remove_prefix(1);
    const std::size_t e = t.find_first_of("eE");
    long long exp = 0;
    if (e != std::string_view::npos) {
        std::string_view x = t.substr(e + 1);
        const bool neg = !x.empty() && x[0] == '-';
        if (!x.empty() && (x[0] == '-' || x[0] == '+')) x.remove_prefix(1);
        for (char c : x) {
            exp = exp * 10 + (c - '0');
            // Stopping here keeps a very long exponent from overflowing the integer; its exact
            // size no longer matters at this point.
            if (exp > 1'000'000'000) break;  // saturate
        }
        if (neg) exp = -exp;
        t = t.substr(0, e);
    }
    const std::size_t dot = t.find('.');
    const std::string_view int_part = t.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view{} : t.substr(dot + 1);
    // The decimal exponent of the first non-zero digit: 2 for "250", -3 for "0.004".
    long long mag = 0;
    if (int_part != "0") {
        // JSON allows no leading zeros, so the number of integer digits gives the exponent
        // directly.
        mag = static_cast<long long>(int_part.size()) - 1;
    } else {
        const std::size_t k = frac.find_first_not_of('0');
        if (k == std::string_view::npos) return true;  // zero
        mag = -static_cast<long long>(k) - 1;
    }
    // "0.004e5" gives -3 + 5 = 2, so it is not below 1; "123.4e-3" gives 2 - 3 = -1, so it is.
    return mag + exp < 0;
}

// One JSON token as the parser delivered it. Numbers keep their text, so a float is
// read from the digits and never passes through a double.
struct Token {
    // Key is kept apart from String so that the reader can tell a member's name from a value.
    enum class Kind {
        Null,
        True,
        False,
        Unsigned,
        Signed,
        Float,
        String,
        Key,
        BeginObject,
        EndObject,
        BeginArray,
        EndArray
    };
    Kind kind;
    std::string text;  // a string or key decoded, a number as written
    std::size_t at;    // bytes read when the token was delivered
};
using Kind = Token::Kind;

// A char pointer that records how far the parser has read.
struct CountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    // Shared by the copies of an iterator, so progress is recorded whichever copy the parser
    // advances. Null turns the recording off.
    const char** furthest = nullptr;

    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        ++p;
        // The mark moves forward only, so a copy that lags behind cannot pull it back.
        if (furthest && p > *furthest) *furthest = p;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p == o.p; }
};

// Collects the token stream; well-formedness (RFC 8259, strict: one value and nothing
// after it, no comments) is the parser's, the nesting limit is ours.
class TokenSink : public nlohmann::json_sax<nlohmann::json> {
public:
    // Both pointers are borrowed. The mark behind `furthest` moves while the parser runs and is
    // read anew for each token.
    TokenSink(const char* base, const char* const* furthest) : base_(base), furthest_(furthest) {}

    bool null() override { return push(Kind::Null); }
    bool boolean(bool v) override { return push(v ? Kind::True : Kind::False); }
    bool number_integer(number_integer_t v) override {
        // Only a written minus sign makes the parser deliver a signed integer, so a zero
        // here was written "-0".
        return push(Kind::Signed, v == 0 ? std::string("-0") : std::to_string(v));
    }
    bool number_unsigned(number_unsigned_t v) override { return push(Kind::Unsigned, std::to_string(v)); }
    // Besides fractions and exponents, integers too large for 64 bits arrive here. Their text is
    // kept as written, so unsigned_int can still report them as out of range.
    bool number_float(number_float_t, const string_t& text) override { return push(Kind::Float, text); }
    bool string(string_t& v) override { return push(Kind::String, std::move(v)); }
    bool binary(binary_t&) override { return false; }  // never produced by JSON text
    bool start_object(std::size_t) override { return open(Kind::BeginObject); }
    bool key(string_t& v) override { return push(Kind::Key, std::move(v)); }
    bool end_object() override { return close(Kind::EndObject); }
    bool start_array(std::size_t) override { return open(Kind::BeginArray); }
    bool end_array() override { return close(Kind::EndArray); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& e) override {
        // what() starts with "[json.exception.…] "; the rest says what and where
        std::string_view what = e.what();
        if (const std::size_t close = what.find("] "); what.starts_with('[') && close != what.npos)
            what.remove_prefix(close + 2);
        // sax_parse itself returns just false, so the reason is kept here for parse_config to pick
        // up.
        failure_ = Failure{std::string(what), position};
        return false;
    }

    std::vector<Token>& tokens() { return tokens_; }
    const std::optional<Failure>& failure() const { return failure_; }

private:
    // The position lies after the token, not at its start: in {"a":1} the key gets 4. For a number
    // it can be one byte further, since the parser has to read the next character to see where the
    // number ends.
    std::size_t here() const { return static_cast<std::size_t>(*furthest_ - base_); }
    bool push(Kind k, std::string text = {}) {
        tokens_.push_back(Token{k, std::move(text), here()});
        return true;
    }
    bool open(Kind k) {
        if (++depth_ > kMaxDepth) {
            // Returning false stops the parser without a call to parse_error, so this message has
            // to be recorded here.
            failure_ = Failure{"nesting too deep", here()};
            return false;
        }
        return push(k);
    }
    bool close(Kind k) {
        --depth_;
        return push(k);
    }

    const char* base_;
    const char* const* furthest_;
    std::vector<Token> tokens_;
    std::optional<Failure> failure_;
    int depth_ = 0;
};

// One field of a record: its key, whether a missing key rejects the file, its reader.
struct Field {
    // The key is matched in the object form, while the entry's place in the table decides which
    // value it takes in the array form.
    std::string_view key;
    bool required;
    // Has to consume exactly one value from the stream, or throw. It writes into the record under
    // construction through captured references, so the table must not outlive that record.
    std::function<void()> read;
};

// Reads the records from the token stream.
class Reader {
public:
    // The tokens are borrowed and used up: strings and keys are moved out as they are read, so a
    // token list serves one pass.
    Reader(std::vector<Token>& tokens, std::size_t text_size) : t_(tokens), size_(text_size) {}

    // The position of the current token (the end of the text past the last one).
    std::size_t where() const { return i_ < t_.size() ? t_[i_].at : size_; }
    // The position comes from the current token, which is why the methods here check first and
    // step forward afterwards.
    [[noreturn]] void fail(std::string what) const { throw Failure{std::move(what), where()}; }

    // Kind of the current token; `none` past the end.
    std::optional<Kind> peek() const {
        // Past the end there is no kind, so at() and take() answer false there instead of reading
        // beyond the list.
        if (i_ < t_.size()) return t_[i_].kind;
        return std::nullopt;
    }
    bool at(Kind k) const { return peek() == k; }
    bool at_end() const { return i_ == t_.size(); }
    void expect(Kind k, std::string_view what) {
        if (!at(k)) fail(fmt::format("expected {}", what));
        ++i_;
    }
    bool take(Kind k) {
        if (!at(k)) return false;
        ++i_;
        return true;
    }
    bool take_null() { return take(Kind::Null); }

    // ---- typed values ----

    std::string string() {
        if (!at(Kind::String)) fail("expected a string");
        return std::move(t_[i_++].text);
    }

    bool boolean() {
        if (take(Kind::True)) return true;
        if (take(Kind::False)) return false;
        fail("expected true or false");
    }

    // The text of the current number token.
    std::string_view number() {
        // The token is not consumed here. The caller steps past it once the conversion has worked,
        // so a range error still points at the number.
        const auto k = peek();
        if (k != Kind::Unsigned && k != Kind::Signed && k != Kind::Float) fail("expected a number");
        return t_[i_].text;
    }

    std::uint64_t unsigned_int(std::uint64_t max) {
        const std::string_view t = number();
        // The text is tested rather than the token's kind, because an integer beyond 64 bits is
        // delivered as a Float. "-5", "1.0" and "1e3" are refused here; 18446744073709551616 goes
        // on and fails as out of range.
        if (t.find_first_of("-.eE") != std::string_view::npos) fail("expected an unsigned integer");
        std::uint64_t v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // `max` narrows the range for smaller targets: with 65535 a port of 70000 fails here,
        // before the cast to 16 bits could cut it down.
        if (r.ec != std::errc() || v > max) fail("integer out of range");
        ++i_;
        return v;
    }

    // Any JSON number, to the nearest 32-bit float; a value too large for one fails.
    float f32() {
        const std::string_view t = number();
        float f = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), f);
        if (r.ec == std::errc() && std::isfinite(f)) {
            ++i_;
            return f;
        }
        // Out of range is an overflow (fails) or an underflow to zero (reads as zero).
        if (r.ec == std::errc::result_out_of_range && below_one(t)) {
            ++i_;
            // The sign of the tiny number is kept in the zero.
            return t[0] == '-' ? -0.0f : 0.0f;
        }
        fail("number does not fit a 32-bit float");
    }

    // Accepts a variant either as a plain name, "Dark", or as an object with that name as its one
    // key and null as its value, {"Dark": null}.
    template <class E, std::size_t N>
    E enumeration(const EnumName<E> (&names)[N]) {
        auto lookup = [&](const std::string& name) {
            for (const auto& n : names)
                if (n.name == name) return n.value;
            // The lookup runs before the token is stepped over, so the error points at the unknown
            // name.
            fail(fmt::format("unknown variant \"{}\"", name));
        };
        if (at(Kind::String)) {
            const E v = lookup(t_[i_].text);
            ++i_;
            return v;
        }
        if (take(Kind::BeginObject)) {
            if (!at(Kind::Key)) fail("expected a string");
            const E v = lookup(t_[i_].text);
            ++i_;
            if (!take_null()) fail("expected null as the value of a variant");
            // A second key in the object ends up here and fails.
            expect(Kind::EndObject, "'}'");
            return v;
        }
        fail("expected an enumeration name");
    }

    // Any value, discarded (the parser has checked that it is well-formed).
    void skip_value() {
        // A scalar leaves the depth at 0 and ends the loop after one token. For [1,[2]] the depth
        // runs 1, 1, 2, 2, 1, 0 and six tokens are consumed.
        int depth = 0;
        do {
            if (at_end()) fail("expected a value");
            switch (t_[i_++].kind) {
                case Kind::BeginObject:
                case Kind::BeginArray: ++depth; break;
                case Kind::EndObject:
                case Kind::EndArray: --depth; break;
                default: break;
            }
        } while (depth > 0);
    }

    template <class F>
    void list(F&& element) {
        // `element` has to consume a value or throw, otherwise the loop would not advance. An
        // empty array calls it not at all.
        expect(Kind::BeginArray, "'['");
        while (!take(Kind::EndArray)) element();
    }

    // A record in object or array form. Returns which fields were present.
    std::vector<bool> record(std::string_view what, std::span<const Field> fields) {
        // In object form the keys may come in any order, unknown ones are skipped and a repeated
        // known one fails. In array form the values follow the order of `fields`, so reordering a
        // table changes what such files mean.
        std::vector<bool> seen(fields.size(), false);
        if (take(Kind::BeginObject)) {
            while (!take(Kind::EndObject)) {
                if (!at(Kind::Key)) fail("expected a string");
                const std::string key = std::move(t_[i_].text);
                std::size_t k = 0;
                while (k < fields.size() && fields[k].key != key) ++k;
                // Checked before the step past the key, so the error points at the second
                // occurrence.
                if (k < fields.size() && seen[k]) fail(fmt::format("repeated key \"{}\"", key));
                ++i_;
                if (k == fields.size()) {
                    skip_value();
                } else {
                    fields[k].read();
                    seen[k] = true;
                }
            }
        } else if (take(Kind::BeginArray)) {
            for (std::size_t k = 0; !take(Kind::EndArray); ++k) {
                // Trailing values may be missing when their fields are optional:
                // ["/tmp","Name","Asc"] is a full tab snapshot with `pinned` at its default. A
                // fifth value fails here.
                if (k == fields.size()) fail(fmt::format("too many values for {}", what));
                fields[k].read();
                seen[k] = true;
            }
        } else {
            fail(fmt::format("expected {} as an object or an array", what));
        }
        // Runs after the closing bracket has been consumed, so the position reported for a missing
        // field is that of the token after the record, or the end of the text for the outermost
        // one.
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (fields[k].required && !seen[k]) fail(fmt::format("{} lacks \"{}\"", what, fields[k].key));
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
                 // An explicit null is accepted as "no password stored", as well as a string.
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
                 // Exactly two numbers are taken: [1280] fails on the missing second one, and
                 // [1280,720,1] fails at the expected ']'.
                 expect(Kind::BeginArray, "'['");
                 c.window_size[0] = f32();
                 c.window_size[1] = f32();
                 expect(Kind::EndArray, "']'");
             }},
            {"font_size", false, [&] { c.font_size = f32(); }},
            {"remote_favorites", false, [&] { list([&] { c.remote_favorites.push_back(remote_favorite()); }); }},
            {"view_mode", false, [&] { c.view_mode = enumeration(kViewModes); }},
            {"verify_after_copy", false, [&] { c.verify_after_copy = boolean(); }},
            {"sessions", false,
             [&] {
                 list([&] {
                     // An empty slot is kept as an entry of its own, because active_session refers
                     // to sessions by index. The list has as many slots as the file wrote;
                     // force_session_slots sets the fixed count.
                     if (take_null()) c.sessions.emplace_back(std::nullopt);
                     else c.sessions.emplace_back(session());
                 });
             }},
            {"active_session", false,
             [&] {
                 // Null means that no session is active. An index is not compared with the number
                 // of sessions here; app_create does that before using it.
                 if (take_null()) c.active_session.reset();
                 else c.active_session = unsigned_int(std::numeric_limits<std::uint64_t>::max());
             }},
            {"lang", false, [&] { c.lang = enumeration(kLangs); }},
            {"hide_about_on_startup", false, [&] { c.hide_about_on_startup = boolean(); }},
            {"scale", false, [&] { c.scale = f32(); }},
        };
        const std::vector<bool> seen = record("the configuration", f);
        // The indexes 2 and 3 are the places of left_path and right_path in the table above, so a
        // field inserted before them has to shift these numbers. The system is asked for the
        // profile folder just when a path is missing.
        if (!seen[2]) c.left_path = default_pane_path_text();
        if (!seen[3]) c.right_path = default_pane_path_text();
        return c;
    }

private:
    std::vector<Token>& t_;
    std::size_t size_;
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
    // Unlike a parsed file without "sessions", which leaves the list empty, the defaults start
    // with all nine slots present and empty.
    c.sessions.assign(kSessionSlots, std::nullopt);
    return c;
}

tf::Result<AppConfig> parse_config(std::string_view text) {
    auto failed = [](std::string_view what, std::size_t at) {
        return std::unexpected(Error{fmt::format("config: {} at byte {}", what, at), {}});
    };
    // Checked ahead of the parser, so the strings taken into the record come from valid UTF-8
    // text. This error carries no byte position.
    if (!is_valid_utf8(text)) return std::unexpected(Error{"config: the text is not valid UTF-8", {}});
    // The parser would skip a byte-order mark and stop at a NUL byte: both reject the file.
    if (text.starts_with("\xEF\xBB\xBF")) return failed("byte-order mark", 0);
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) return failed("NUL byte", nul);

    // Declared before the sink and the iterator because both keep its address: the iterator moves
    // it, the sink reads it.
    const char* furthest = text.data();
    TokenSink sink(text.data(), &furthest);
    const CountingIterator first{text.data(), &furthest};
    // The end marker is compared against but not advanced, so it needs no mark.
    const CountingIterator last{text.data() + text.size(), nullptr};
    if (!nlohmann::json::sax_parse(first, last, &sink)) {
        // The fallback covers a stop for which the sink recorded no reason.
        const Failure f = sink.failure().value_or(Failure{"malformed JSON", text.size()});
        return failed(f.what, f.at);
    }
    Reader r(sink.tokens(), text.size());
    try {
        // A lone value such as 5 or "x" is well-formed JSON, so the parser lets it through and it
        // is refused here.
        if (!r.at(Kind::BeginObject) && !r.at(Kind::BeginArray))
            r.fail("expected an object or an array at the top level");
        return r.app_config();
    } catch (const Failure& f) {
        // Just the reader's own Failure is caught; other exceptions, such as a failed allocation,
        // pass on to the caller. The partly filled record is discarded.
        return failed(f.what, f.at);
    }
}

ConfigLoad load_config() {
    const std::filesystem::path path = config_file_path();
    auto file = platform::read_whole_file(path, kConfigFileMaxBytes);
    // A file that does not exist is the normal first start and leaves the flag false. Another read
    // error sets it, since a file may be there that could not be used.
    if (!file) return ConfigLoad{app_config_default(), !platform::is_not_found(file.error())};
    if (!file->too_large) {
        if (auto parsed = parse_config(file->bytes)) return ConfigLoad{std::move(*parsed), false};
    }
    // Reached for a file over the size limit, which is not parsed at all, and for one that
    // parse_config refused.
    return ConfigLoad{app_config_default(), true};
}

// A shorter list is filled up with empty slots; a longer one loses the sessions from the tenth on.
void force_session_slots(AppConfig& config) { config.sessions.resize(kSessionSlots); }

}  // namespace tf
