/*
 * Searches the editor's text, replaces what was found and turns a typed line number into a cursor
 * position. A search takes either the regular-expression or the literal path and yields byte
 * ranges, which stepping and replacing then index through the current match. Those ranges hold for
 * the text they were built from, so both replacements end in one shared step that rebuilds them.
 * Selections, cursor moves and new text are left in the record for the text area to pick up.
 */
#include "editor/find.h"

#include <string>

#include "editor/editor_file.h"
#include "util/regex.h"
#include "util/text_case.h"

namespace tf {
namespace {

// The lower-case forms of the query's characters, one code point after the other.
std::u32string lowered(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    // The loop has no step of its own: decoding moves `i` past the character it read.
    for (std::size_t i = 0; i < s.size();) {
        char32_t low[3];
        const int n = lower_char_full(decode_utf8_at(s, i), low);
        out.append(low, static_cast<std::size_t>(n));
    }
    return out;
}

// The end of the run of whole characters from `start` whose lower-case forms spell
// `query` exactly, or nullopt.
std::optional<std::size_t> caseless_match_at(std::string_view text, std::size_t start, const std::u32string& query) {
    std::size_t i = start;
    std::size_t q = 0;
    // The query can run out only between two characters here, so the end returned is a character
    // boundary.
    while (q < query.size()) {
        if (i >= text.size()) return std::nullopt;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // ASCII: one lower-case letter, no table needed.
            const char32_t c = (b >= 'A' && b <= 'Z') ? char32_t(b + 32) : char32_t(b);
            if (c != query[q]) return std::nullopt;
            ++i;
            ++q;
            continue;
        }
        char32_t low[3];
        const int n = lower_char_full(decode_utf8_at(text, i), low);
        // One character can use up several query code points. With the query "i", U+0130 matches
        // at its first code point but still has U+0307 to place, so it is refused rather than
        // matched in part.
        for (int k = 0; k < n; ++k, ++q)
            if (q >= query.size() || low[k] != query[q]) return std::nullopt;  // the query ends inside a character
    }
    return i;
}

// Expects `i` below the size. Skips the continuation bytes (10xxxxxx) after the first byte, so a
// search never restarts inside a character.
std::size_t next_char(std::string_view text, std::size_t i) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Appends matches from left to right and resumes after each one, so "aa" in "aaaa" gives 0-2 and
// 2-4, not 1-3. The query must not be empty: the case-sensitive loop would find it at the same
// place forever. The caller checks this.
void literal_matches(std::string_view text, std::string_view query, bool case_sensitive, std::vector<TextRange>& out) {
    if (case_sensitive) {
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t at = text.find(query, pos);
            if (at == std::string_view::npos) break;
            out.emplace_back(at, at + query.size());
            pos = at + query.size();
        }
        return;
    }
    const std::u32string q = lowered(query);
    if (q.empty()) return;
    // The first code point of the query: only characters whose lower-case form starts with
    // it can begin a match (a fast skip for ASCII starts).
    const char32_t first = q[0];
    const bool ascii_first = first < 0x80;
    // For 'k' (107) this is 'K' (75). A first character that is not a letter stands for itself,
    // and the value is not used when the first code point is outside ASCII.
    const char upper_first = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : static_cast<char>(first);
    for (std::size_t pos = 0; pos < text.size();) {
        const auto b = static_cast<unsigned char>(text[pos]);
        // Bytes from 0x80 up are not skipped even for an ASCII start, because a character such as
        // U+0130 has a lower-case form that begins with "i".
        if (b < 0x80 && ascii_first && static_cast<char>(b) != static_cast<char>(first) &&
            static_cast<char>(b) != upper_first) {
            ++pos;
            continue;
        }
        if (const auto end = caseless_match_at(text, pos, q)) {
            out.emplace_back(pos, *end);
            // The query holds at least one code point, so the end lies beyond `pos` and the loop
            // advances.
            pos = *end;
        } else {
            pos = next_char(text, pos);
        }
    }
}

void regex_matches(std::string_view text, std::string_view query, bool case_sensitive, std::vector<TextRange>& out) {
    std::string pattern = case_sensitive ? std::string() : std::string("(?i)");
    pattern += query;
    auto re = Regex::compile(pattern);
    if (!re) return;
    // A search that hits the match limit keeps the matches found before it.
    (void)re->find_all(text, [&](const RegexMatch& m) { out.emplace_back(m.start(), m.end()); });
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The text changed through find and replace: unsaved, the list rebuilt, and the text area
// (which may hold its own copy) given the new text.
void after_replace(EditorState& ed) {
    // The rebuild comes last because it must read the text as already changed; it also makes the
    // first match current again.
    editor_text_changed(ed);
    ed.text_pushed = true;
    editor_find_build(ed);
}

bool can_replace(const EditorState& ed) { return ed.is_loaded() && !ed.read_only && !ed.matches.empty(); }

}  // namespace

std::vector<TextRange> find_text_matches(std::string_view text, std::string_view query, bool case_sensitive,
                                         bool regular_expression) {
    std::vector<TextRange> out;
    if (query.empty()) return out;
    if (regular_expression) regex_matches(text, query, case_sensitive, out);
    else literal_matches(text, query, case_sensitive, out);
    return out;
}

void editor_find_build(EditorState& ed) {
    ed.matches = find_text_matches(ed.text, ed.find_query, ed.case_sensitive, ed.regular_expression);
    // This is 0 for an empty list too, so code that indexes `matches` checks for emptiness first.
    ed.current_match = 0;
}

bool editor_find_step(EditorState& ed, bool forward) {
    const std::uint64_t count = ed.matches.size();
    if (count == 0) return false;
    // Adding `count` before taking 1 away keeps the unsigned value from wrapping: from match 0 of
    // 3, going back gives (0 + 3 - 1) % 3 = 2.
    ed.current_match = forward ? (ed.current_match + 1) % count : (ed.current_match + count - 1) % count;
    ed.select_request = ed.matches[ed.current_match];
    return true;
}

bool editor_replace_current(EditorState& ed) {
    if (!can_replace(ed)) return false;
    // `can_replace` has ruled out an empty list, so `size() - 1` cannot wrap, and the smaller
    // value keeps the index inside the list.
    const TextRange r = ed.matches[std::min<std::uint64_t>(ed.current_match, ed.matches.size() - 1)];
    ed.text.replace(r.first, r.second - r.first, ed.replace_text);
    after_replace(ed);
    return true;
}

// Builds a new string from the old text, so the ranges stay right whatever the replacement's
// length, and inserted text is not searched during the pass. This relies on the ranges being
// ordered and non-overlapping.
bool editor_replace_all(EditorState& ed) {
    if (!can_replace(ed)) return false;
    std::string out;
    out.reserve(ed.text.size());
    std::uint64_t at = 0;
    for (const TextRange& r : ed.matches) {
        out.append(ed.text, at, r.first - at);
        out += ed.replace_text;
        at = r.second;
    }
    // The tail after the last match; when that match ends the text, `at` equals the size and
    // nothing is added.
    out.append(ed.text, at, std::string::npos);
    ed.text = std::move(out);
    after_replace(ed);
    return true;
}

std::optional<std::uint64_t> line_start_offset(std::string_view text, std::string_view line_text) {
    while (!line_text.empty() && is_space(line_text.front())) line_text.remove_prefix(1);
    while (!line_text.empty() && is_space(line_text.back())) line_text.remove_suffix(1);
    // One sign is dropped, after trimming: " +12 " reads as 12, while "+ 12" and "++12" fail at
    // the digit check.
    if (!line_text.empty() && line_text.front() == '+') line_text.remove_prefix(1);
    if (line_text.empty()) return std::nullopt;
    std::uint64_t line = 0;
    for (const char c : line_text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently to a wrong line.
        // The largest value ends in 5: after 1844674407370955161 the digit 5 passes and 6 is
        // refused.
        if (line > (UINT64_MAX - d) / 10) return std::nullopt;  // out of range
        line = line * 10 + d;
    }
    if (line == 0) return std::nullopt;
    std::uint64_t offset = 0;
    for (std::uint64_t n = 1; n < line; ++n) {
        const std::size_t lf = text.find('\n', offset);
        if (lf == std::string_view::npos) return std::nullopt;  // fewer lines than that
        offset = lf + 1;
    }
    return offset;
}

bool editor_go_to_line(EditorState& ed) {
    if (!ed.is_loaded()) return false;
    const auto offset = line_start_offset(ed.text, ed.goto_line_text);
    if (!offset) return false;
    // An empty range places the cursor without selecting anything.
    ed.select_request = TextRange{*offset, *offset};
    ed.show_goto_line = false;
    return true;
}

}  // namespace tf
