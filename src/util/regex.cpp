/*
 * Compiles patterns with PCRE2, searches text with them and expands replacement templates from the
 * matches. Each search goes through find_at, which runs the pattern and fills a RegexMatch with
 * pointers into the subject, the match data and the Regex; all three must stay in place while the
 * match is read. find_all_impl repeats find_at with one shared match data, so a callback must copy
 * what it wants to keep. A template resolves its group references once, against the Regex whose
 * matches it will later expand.
 */
#include "util/regex.h"

// Must come before the include: it maps the unsuffixed PCRE2 names to the 8-bit library, whose _8
// types the header declares.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

namespace tf {

namespace {

// PCRE2 wants a non-null subject pointer even for an empty subject.
PCRE2_SPTR subject_ptr(std::string_view s) {
    static const char kEmpty[1] = {0};
    return reinterpret_cast<PCRE2_SPTR>(s.data() ? s.data() : kEmpty);
}

// The offset of the next character after the one at i (continuation bytes skipped);
// size + 1 when i is at or past the end.
std::size_t next_char(std::string_view s, std::size_t i) {
    // One past the size ends the loop in find_all_impl after an empty match at the end of the
    // subject.
    if (i >= s.size()) return s.size() + 1;
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

bool all_digits(std::string_view s) {
    // Without this, "${}" in a template would count as number 0 and insert the whole match.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// --- RegexMatch ---

std::optional<std::string_view> RegexMatch::group(std::size_t i) const {
    if (i >= pairs_) return std::nullopt;
    const std::size_t a = ov_[2 * i], b = ov_[2 * i + 1];
    // For (a)|(b) on "b", group 1 lies within the pairs but is unset; on "a", group 2 is beyond
    // pairs_ and is caught above.
    if (a == PCRE2_UNSET || b == PCRE2_UNSET || a > b || b > subject_.size()) return std::nullopt;
    return subject_.substr(a, b - a);
}

std::optional<std::string_view> RegexMatch::group(std::string_view name) const {
    if (!re_) return std::nullopt;
    const auto n = re_->group_number(name);
    if (!n) return std::nullopt;
    return group(*n);
}

// --- RegexMatchData ---

RegexMatchData::RegexMatchData(const Regex& re) : md_(pcre2_match_data_create_from_pattern(re.code_, nullptr)) {}

RegexMatchData::~RegexMatchData() { pcre2_match_data_free(md_); }

// --- Regex ---

Result<Regex> Regex::compile(std::string_view pattern, const RegexOptions& options) {
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.dollar_endonly) flags |= PCRE2_DOLLAR_ENDONLY;
    int err = 0;
    PCRE2_SIZE err_offset = 0;
    pcre2_code* code = pcre2_compile(subject_ptr(pattern), pattern.size(), flags, &err, &err_offset, nullptr);
    if (!code) {
        PCRE2_UCHAR buf[256];
        // If no message can be fetched, the error text still carries the offset.
        if (pcre2_get_error_message(err, buf, sizeof buf) < 0) buf[0] = 0;
        return std::unexpected(
            Error{fmt::format("{} (offset {})", reinterpret_cast<const char*>(buf), err_offset), std::nullopt});
    }
    // From here on re owns the compiled code, and its destructor frees it.
    Regex re;
    re.code_ = code;
    // A failure here is no error: pcre2_match then runs the interpreter.
    re.jit_ = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    re.mctx_ = pcre2_match_context_create(nullptr);
    if (re.mctx_) {
        pcre2_set_match_limit(re.mctx_, options.match_limit);
        pcre2_set_depth_limit(re.mctx_, options.match_limit);
    }
    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    re.captures_ = captures;
    return re;
}

Regex::Regex(Regex&& o) noexcept : code_(o.code_), mctx_(o.mctx_), captures_(o.captures_), jit_(o.jit_) {
    // The source's destructor then frees only nulls, which PCRE2 ignores, and find_at on it
    // returns NotFound.
    o.code_ = nullptr;
    o.mctx_ = nullptr;
}

Regex& Regex::operator=(Regex&& o) noexcept {
    if (this != &o) {
        pcre2_code_free(code_);
        pcre2_match_context_free(mctx_);
        code_ = o.code_;
        mctx_ = o.mctx_;
        captures_ = o.captures_;
        jit_ = o.jit_;
        o.code_ = nullptr;
        o.mctx_ = nullptr;
    }
    return *this;
}

Regex::~Regex() {
    pcre2_code_free(code_);
    pcre2_match_context_free(mctx_);
}

std::optional<std::uint32_t> Regex::group_number(std::string_view name) const {
    // The lookup takes a C string, so a name with a NUL inside would be cut there and could find a
    // different group.
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string n(name);
    const int rc = pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
    // Negative for an unknown name, and also for one shared by several groups.
    if (rc <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(rc);
}

RegexSearch Regex::find_at(std::string_view subject, std::size_t start, RegexMatchData& data, RegexMatch& out) const {
    if (!code_ || !data.md_ || start > subject.size()) return RegexSearch::NotFound;
    int rc = pcre2_match(code_, subject_ptr(subject), subject.size(), start, 0, data.md_, mctx_);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(code_, subject_ptr(subject), subject.size(), start, PCRE2_NO_JIT, data.md_, mctx_);
    if (rc == PCRE2_ERROR_NOMATCH) return RegexSearch::NotFound;
    if (rc < 0) return RegexSearch::LimitHit;  // match, depth or heap limit, or out of memory
    const std::size_t* ov = pcre2_get_ovector_pointer(data.md_);
    if (ov[0] > ov[1] || ov[1] > subject.size()) return RegexSearch::NotFound;  // \K oddities
    out.re_ = this;
    out.subject_ = subject;
    out.ov_ = ov;
    // A positive rc is the highest group set plus one; 0 means the match data had too few pairs,
    // so all it has are filled.
    out.pairs_ = rc == 0 ? pcre2_get_ovector_count(data.md_) : static_cast<std::uint32_t>(rc);
    return RegexSearch::Found;
}

bool Regex::is_match(std::string_view subject) const {
    RegexMatchData data(*this);
    RegexMatch m;
    return find_at(subject, 0, data, m) == RegexSearch::Found;
}

RegexSearch Regex::find_all_impl(std::string_view subject, MatchFn fn, void* ctx) const {
    RegexMatchData data(*this);
    std::size_t pos = 0;
    std::optional<std::size_t> last_end;
    bool any = false;
    while (pos <= subject.size()) {
        RegexMatch m;
        const RegexSearch r = find_at(subject, pos, data, m);
        if (r == RegexSearch::LimitHit) return r;
        if (r == RegexSearch::NotFound) break;
        const std::size_t e = m.end();
        if (m.start() == e) {
            // The position moves on before the skip below, or the same empty match would be found
            // forever. With "a*" over "baaac", the match 1 to 4 sets last_end to 4; the empty
            // match at 4 is skipped with pos at 5, and the one at 5 is reported.
            pos = next_char(subject, e);
            if (last_end && *last_end == e) continue;  // empty match right after the previous one
        } else {
            pos = e;
        }
        last_end = e;
        any = true;
        if (!fn(ctx, m)) break;
    }
    return any ? RegexSearch::Found : RegexSearch::NotFound;
}

// --- RegexTemplate ---

RegexTemplate::RegexTemplate(std::string_view t, const Regex& re) {
    literal_ = t.find('$') == std::string_view::npos;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) pieces_.push_back(Piece{std::move(cur), -1});
        cur.clear();
    };
    auto resolve = [&](std::string_view name) -> long {
        if (all_digits(name)) {
            unsigned long long n = 0;
            for (char c : name) {
                n = n * 10 + static_cast<unsigned>(c - '0');
                // Checked at each digit, so a long number stops before n can overflow. With two
                // groups, "12" passes 1, then fails at 12.
                if (n > re.capture_count()) return -2;
            }
            return static_cast<long>(n);
        }
        const auto n = re.group_number(name);
        return n ? static_cast<long>(*n) : -2;
    };
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t j = t.find('$', i);
        if (j == std::string_view::npos) {
            cur.append(t.substr(i));
            break;
        }
        cur.append(t.substr(i, j - i));
        i = j;
        if (i + 1 < t.size() && t[i + 1] == '$') {
            cur.push_back('$');
            i += 2;
            continue;
        }
        std::string_view name;
        if (i + 1 < t.size() && t[i + 1] == '{') {
            const std::size_t close = t.find('}', i + 2);
            if (close == std::string_view::npos) {
                cur.push_back('$');
                // Only the '$' is consumed, and the rest is scanned again: "${a$1" gives "${a" and
                // then group 1.
                i += 1;
                continue;
            }
            name = t.substr(i + 2, close - (i + 2));
            i = close + 1;
        } else {
            std::size_t k = i + 1;
            while (k < t.size() && is_name_char(t[k])) ++k;
            if (k == i + 1) {
                cur.push_back('$');
                i += 1;
                continue;
            }
            name = t.substr(i + 1, k - (i + 1));
            i = k;
        }
        // Pending literal text goes in first, so the pieces keep the template's order.
        flush();
        pieces_.push_back(Piece{std::string(), resolve(name)});
    }
    flush();
}

// Appends to out without clearing it. A piece with group -2 matches neither branch and adds
// nothing.
void RegexTemplate::expand(const RegexMatch& m, std::string& out) const {
    for (const Piece& p : pieces_) {
        if (p.group == -1) {
            out.append(p.text);
        } else if (p.group >= 0) {
            if (const auto g = m.group(static_cast<std::size_t>(p.group))) out.append(*g);
        }
    }
}

}  // namespace tf
