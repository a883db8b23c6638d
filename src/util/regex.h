#pragma once
// The one regular-expression engine of the program: every user-typed pattern (batch
// rename, search, editor) goes through this PCRE2 wrapper.
//
// - Patterns are compiled as UTF-8 with Unicode properties for \d, \w, \s, \b and the
//   POSIX classes (PCRE2_UTF | PCRE2_UCP), with PCRE2_MATCH_INVALID_UTF so that any byte
//   string may be searched (an invalid sequence matches nothing and no match crosses it)
//   and PCRE2_NEVER_BACKSLASH_C so that a match never cuts a character in two. The
//   pattern itself must be valid UTF-8, else it does not compile.
// - JIT-compiled when the library supports it; the interpreter otherwise (and as a
//   retry when the JIT stack runs out).
// - Every match runs under a match limit: a search that hits it (or the depth or heap
//   limit) reports LimitHit, which callers treat as no match.
// - find_all walks the matches left to right without overlap; an empty match directly at
//   the end of the previous match is skipped and the search goes on one character later
//   (so "a*" over "baaac" matches "", "aaa" and the "" before the end, not the "" right
//   after "aaa").
// A compiled Regex is immutable and may be shared between threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/error.h"

struct pcre2_real_code_8;
struct pcre2_real_match_context_8;
struct pcre2_real_match_data_8;

namespace tf {

// PCRE2's own default is 10 000 000; user patterns run per keystroke on the GUI thread.
inline constexpr std::uint32_t kRegexDefaultMatchLimit = 1'000'000;

struct RegexOptions {
    bool caseless = false;        // PCRE2_CASELESS (Unicode case folding)
    bool multiline = false;       // PCRE2_MULTILINE: ^ and $ also at line breaks
    bool dollar_endonly = false;  // PCRE2_DOLLAR_ENDONLY: $ only at the very end, not before a final \n
    std::uint32_t match_limit = kRegexDefaultMatchLimit;
};

enum class RegexSearch : std::uint8_t { Found, NotFound, LimitHit };

class Regex;

// One match, a view into the subject and the match data it came from: valid until the
// next search with the same data.
class RegexMatch {
public:
    std::size_t start() const { return ov_[0]; }
    std::size_t end() const { return ov_[1]; }
    std::string_view text() const { return subject_.substr(ov_[0], ov_[1] - ov_[0]); }
    // Group i (0 is the whole match); nullopt when the pattern has no such group or the
    // group did not take part in the match.
    std::optional<std::string_view> group(std::size_t i) const;
    std::optional<std::string_view> group(std::string_view name) const;

private:
    friend class Regex;
    const Regex* re_ = nullptr;
    std::string_view subject_;
    const std::size_t* ov_ = nullptr;
    std::uint32_t pairs_ = 0;  // pairs of ov_ set by this match
};

// Scratch space of one search; reusable across searches of the same Regex.
class RegexMatchData {
public:
    explicit RegexMatchData(const Regex& re);
    RegexMatchData(const RegexMatchData&) = delete;
    RegexMatchData& operator=(const RegexMatchData&) = delete;
    ~RegexMatchData();

private:
    friend class Regex;
    pcre2_real_match_data_8* md_;
};

class Regex {
public:
    // The compile error text is PCRE2's message followed by " (offset N)".
    static Result<Regex> compile(std::string_view pattern, const RegexOptions& options = {});

    Regex(Regex&& o) noexcept;
    Regex& operator=(Regex&& o) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex();

    // Number of capturing groups (group 0 not counted).
    std::uint32_t capture_count() const { return captures_; }
    // The number of the group of that name, or nullopt.
    std::optional<std::uint32_t> group_number(std::string_view name) const;
    bool uses_jit() const { return jit_; }

    // The leftmost match starting at or after `start` (a byte offset; the text before it
    // is still seen by \b, ^ and look-behind). On Found, `out` describes the match.
    RegexSearch find_at(std::string_view subject, std::size_t start, RegexMatchData& data, RegexMatch& out) const;
    // True when the pattern matches somewhere (LimitHit counts as no match).
    bool is_match(std::string_view subject) const;

    // Calls fn(const RegexMatch&) for each match in order (see the file comment); fn may
    // return bool, false stopping the walk. Returns LimitHit when a search hit a limit
    // (the walk stops there: the matches before it were reported), else NotFound when no
    // match was reported at all, else Found.
    template <class F>
    RegexSearch find_all(std::string_view subject, F&& fn) const {
        return find_all_impl(subject, &call_fn<std::remove_reference_t<F>>, &fn);
    }

private:
    Regex() = default;
    using MatchFn = bool (*)(void*, const RegexMatch&);
    template <class F>
    static bool call_fn(void* ctx, const RegexMatch& m) {
        if constexpr (std::is_same_v<decltype((*static_cast<F*>(ctx))(m)), bool>) {
            return (*static_cast<F*>(ctx))(m);
        } else {
            (*static_cast<F*>(ctx))(m);
            return true;
        }
    }
    RegexSearch find_all_impl(std::string_view subject, MatchFn fn, void* ctx) const;
    friend class RegexMatch;
    friend class RegexMatchData;

    pcre2_real_code_8* code_ = nullptr;
    pcre2_real_match_context_8* mctx_ = nullptr;
    std::uint32_t captures_ = 0;
    bool jit_ = false;
};

// A replacement template with '$' references, parsed once against a Regex:
// "$$" gives one '$'; "$" followed by a name (the longest run of ASCII letters, digits
// and '_') gives that group; "${...}" (any text up to the next '}') gives the group so
// named; a name that is all decimal digits is a group number (0 the whole match), any
// other a group name; a group that does not exist or did not take part gives nothing;
// a '$' followed by anything else, or "${" without a closing '}', stays a literal '$'.
// So "$1a" names a group "1a" while "${1}a" is group 1 then 'a'.
class RegexTemplate {
public:
    RegexTemplate(std::string_view tmpl, const Regex& re);
    // True when the template holds no '$' at all: it is inserted as it is.
    bool is_literal() const { return literal_; }
    void expand(const RegexMatch& m, std::string& out) const;

private:
    struct Piece {
        std::string text;  // literal text, used when group < 0
        long group = -1;   // group number; -2 for a reference to no existing group
    };
    std::vector<Piece> pieces_;
    bool literal_ = true;
};

}  // namespace tf
