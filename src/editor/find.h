#pragma once
// Find, replace and go to line over the editor's text. The match list (`matches`, byte
// ranges into `text`, ordered and non-overlapping, on character boundaries) always
// describes the present text: it is rebuilt whenever the query, an option or the text
// changes, and never otherwise.
//
// Literal search compares whole characters by their full lower-case forms when the search
// is not case-sensitive, so a range covers exactly the characters of the text that matched
// (U+0130 is one character of two bytes whose lower-case form is "i" and U+0307). Regular
// expressions go through the program's one engine (util/regex.h), with "(?i)" put before
// the pattern when the search is not case-sensitive; a pattern that does not compile gives
// no match. Replacements are always inserted literally.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/editor_state.h"

namespace tf {

using TextRange = std::pair<std::uint64_t, std::uint64_t>;

// Every match of `query` in `text` (empty when the query is empty or does not compile).
std::vector<TextRange> find_text_matches(std::string_view text, std::string_view query, bool case_sensitive,
                                         bool regular_expression);

// Rebuilds `matches` from the text, the query and the options; the current match is the
// first.
void editor_find_build(EditorState& editor);

// Makes the next (forward) or previous match current, wrapping at both ends, and asks the
// text area to select it. False, and nothing changes, when there is no match.
bool editor_find_step(EditorState& editor, bool forward);

// Replaces the current match with `replace_text`, or every match. Nothing happens (false)
// when the text is read-only or there is no match. The text is then unsaved, the match list
// rebuilt and the text area given the new text.
bool editor_replace_current(EditorState& editor);
bool editor_replace_all(EditorState& editor);

// The byte offset of the start of line `line_text` (a decimal number from 1, surrounded by
// white space or not, with an optional "+"); nullopt for anything else, 0, or a line past
// the last (a text ending with LF has an empty last line).
std::optional<std::uint64_t> line_start_offset(std::string_view text, std::string_view line_text);

// Puts the cursor at the start of the line named by `goto_line_text` and hides the go-to
// bar; false, leaving everything as it is, when the text names no line of the text.
bool editor_go_to_line(EditorState& editor);

}  // namespace tf
