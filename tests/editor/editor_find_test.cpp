// Find, replace and go to line in the editor window, driven headless through the real
// text fields: the counter and stepping, matches and replacements of literal and regular
// searches, go to line, the bars and their keys, reload, replace while the text area holds
// the keyboard, and opening a file at a line.
#include <vector>

#include "app/actions/editor_actions.h"
#include "app/actions/search_actions.h"
#include "editor/find.h"
#include "support/editor_window_fixture.h"

namespace tf::itest {
namespace {

using test::write_file;
using Ranges = std::vector<TextRange>;

class EditorFindTest : public test::EditorWindowFixture {
protected:
    EditorState& ed() { return *app.editor; }
    // A selection asked of the text area arrives once the area has taken the keyboard, a
    // frame or two later: waits for it.
    void settle() {
        for (int i = 0; i < 20 && app.editor && app.editor->select_request; ++i) ui.tick();
        ui.tick();
    }
    void keys(int key, int mods = 0, std::string name = {}) {
        ui.key_press(key, mods, std::move(name));
        ui.ticks(2);
        settle();
    }
    void tap(std::string_view name) {
        click(name);
        settle();
    }
    void ctrl(char letter) { keys(GLFW_KEY_A + (letter - 'a'), kModCtrl, std::string(1, letter)); }
    // Types into the field that has the keyboard, replacing its text.
    void retype_field(std::string_view text) {
        ctrl('a');
        keys(GLFW_KEY_BACKSPACE);
        ui.type_text(text);
        ui.ticks(2);
    }
    void type_into(std::string_view field, std::string_view text) {
        tap(field);
        ui.tick();
        retype_field(text);
    }
    std::string counter() const {
        const ui::ProbeItem* it = item("find/counter");
        return it && it->text ? *it->text : std::string();
    }
    std::optional<TextRange> selection() const { return app.editor->selection; }
};

TEST_F(EditorFindTest, CounterAndStepping) {
    open(left_ / "a.txt", "one two one three one\n");
    ctrl('f');
    ASSERT_TRUE(ed().show_find);
    EXPECT_EQ(counter(), "");  // empty query: no counter
    keys(GLFW_KEY_F3);
    EXPECT_EQ(ed().current_match, 0u);
    ui.type_text("one");
    ui.ticks(2);
    EXPECT_EQ(ed().find_query, "one");
    EXPECT_EQ(counter(), "1 of 3");

    // Enter and Shift+Enter step and select; repeated Enter never types over the match.
    keys(GLFW_KEY_ENTER);
    EXPECT_EQ(counter(), "2 of 3");
    EXPECT_EQ(selection(), TextRange(8, 11));
    keys(GLFW_KEY_ENTER);
    EXPECT_EQ(counter(), "3 of 3");
    EXPECT_EQ(selection(), TextRange(18, 21));
    keys(GLFW_KEY_ENTER);
    EXPECT_EQ(counter(), "1 of 3");  // wraps
    keys(GLFW_KEY_ENTER, kModShift);
    EXPECT_EQ(counter(), "3 of 3");
    EXPECT_EQ(ed().text, "one two one three one\n");
    EXPECT_FALSE(ed().unsaved_changes);

    // Right after the query is typed, the arrows: previous gives the last, next the first.
    ctrl('f');
    retype_field("one");
    EXPECT_EQ(counter(), "1 of 3");
    tap("find/icon_button:chevron-up");
    EXPECT_EQ(counter(), "3 of 3");
    tap("find/icon_button:chevron-down");
    EXPECT_EQ(counter(), "1 of 3");

    // F3 and Shift+F3 work with the bar hidden.
    keys(GLFW_KEY_ESCAPE);
    ASSERT_FALSE(ed().show_find);
    keys(GLFW_KEY_F3);
    EXPECT_EQ(selection(), TextRange(8, 11));
    keys(GLFW_KEY_F3, kModShift);
    EXPECT_EQ(selection(), TextRange(0, 3));
    keys(GLFW_KEY_F3, kModShift);
    EXPECT_EQ(selection(), TextRange(18, 21));

    ctrl('f');
    retype_field("zzz");
    EXPECT_EQ(counter(), "0 results");
    retype_field("");
    EXPECT_EQ(item("find/counter"), nullptr);
}

struct FindCase {
    const char* name;
    std::string text;
    std::string query;
    bool case_sensitive;
    bool regex;
    std::string replacement;
    std::string counter;
    Ranges matches;
    std::string after_all;
};

TEST_F(EditorFindTest, MatchesAndReplaceAllThroughTheFields) {
    const std::vector<FindCase> cases = {
        {"lone parenthesis", "a(b", "(", false, true, "-", "0 results", {}, "a(b"},
        // U+0130 lower-cases to "i" + U+0307: three characters match, each whole.
        {"dotted capital I",
         "x\xC4\xB0y i\xCC\x87 \xC4\xB0",
         "\xC4\xB0",
         false,
         false,
         "_",
         "1 of 3",
         {{1, 3}, {5, 8}, {9, 11}},
         "x_y _ _"},
        // U+212A (Kelvin sign, three bytes) lower-cases to "k".
        {"Kelvin sign",
         "\xE2\x84\xAA"
         "elvin k K",
         "k",
         false,
         false,
         "#",
         "1 of 3",
         {{0, 3}, {9, 10}, {11, 12}},
         "#elvin # #"},
        {"Kelvin word",
         "\xE2\x84\xAA"
         "elvin",
         "KELVIN",
         false,
         false,
         "K",
         "1 of 1",
         {{0, 8}},
         "K"},
        {"empty matches", "abc", "x*", false, true, "-", "1 of 4", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, "-a-b-c-"},
        {"group reference stays literal", "abc", "(b)", false, true, "$1", "1 of 1", {{1, 2}}, "a$1c"},
        {"no overlap", "aaaa", "aa", false, false, "b", "1 of 2", {{0, 2}, {2, 4}}, "bb"},
        {"case sensitive", "Ab ab AB", "ab", true, false, "x", "1 of 1", {{3, 5}}, "Ab x AB"},
        {"regex without case", "Ab ab", "a.", false, true, "", "1 of 2", {{0, 2}, {3, 5}}, " "},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(left_ / "f.txt", c.text);
        ctrl('h');
        if (c.case_sensitive) click("find/checkbox:Case sensitive");
        if (c.regex) click("find/checkbox:Regular expression");
        type_into("find/text_field:find_query", c.query);
        type_into("find/text_field:replace_text", c.replacement);
        EXPECT_EQ(ed().matches, c.matches);
        EXPECT_EQ(counter(), c.counter);
        if (c.matches.size() > 1) {
            keys(GLFW_KEY_F3);
            EXPECT_EQ(selection(), c.matches[1]);  // exactly the characters that matched
        }
        tap("find/button:All");
        ui.tick();
        EXPECT_EQ(ed().text, c.after_all);
        EXPECT_EQ(text_of("text_area:editor_text"), c.after_all);
        EXPECT_EQ(ed().unsaved_changes, !c.matches.empty());
        app.editor.reset();
        ui.tick();
    }
}

TEST_F(EditorFindTest, ReplaceActsOnTheCurrentMatchOnlyAndNeverOnAReadOnlyFile) {
    open(left_ / "a.txt", "a1 a2 a3");
    ctrl('h');
    ui.type_text("a");
    ui.ticks(2);
    type_into("find/text_field:replace_text", "bb");
    tap("find/icon_button:chevron-down");  // the second match is current
    tap("find/button:Replace");
    ui.tick();
    EXPECT_EQ(ed().text, "a1 bb2 a3");
    EXPECT_EQ(text_of("text_area:editor_text"), "a1 bb2 a3");
    EXPECT_EQ(counter(), "1 of 2");
    EXPECT_EQ(ed().matches, (Ranges{{0, 1}, {7, 8}}));
    EXPECT_TRUE(ed().unsaved_changes);

    app.editor.reset();
    write_file(left_ / "r.txt", "a1 a2");
    fs::permissions(left_ / "r.txt", fs::perms::owner_read);
    open_in_editor(app, PaneSide::Left, left_ / "r.txt");
    ui.ticks(3);
    ctrl('h');
    ui.type_text("a");
    ui.ticks(2);
    EXPECT_EQ(counter(), "1 of 2");
    EXPECT_EQ(item("find/text_field:replace_text"), nullptr);
    EXPECT_EQ(item("find/button:All"), nullptr);
    ed().replace_text = "z";
    EXPECT_FALSE(editor_replace_current(ed()));
    EXPECT_FALSE(editor_replace_all(ed()));
    EXPECT_EQ(ed().text, "a1 a2");
}

TEST_F(EditorFindTest, GoToLineThroughItsField) {
    open(left_ / "lines.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");  // nine lines, the last empty
    struct Case {
        std::string typed;
        std::optional<std::uint64_t> line;  // nullopt: nothing happens
    };
    const std::vector<Case> cases = {
        {"+3", 3},
        {" 7 ", 7},
        {"9", 9},
        {"1", 1},
        {"0", std::nullopt},
        {"abc", std::nullopt},
        {"10", std::nullopt},
        {"", std::nullopt},
        {"3x", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ctrl('g');
        ASSERT_TRUE(ed().show_goto_line);
        const ui::ProbeItem* field = item("goto/text_field:goto_line");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->cursor, true);  // the field has the keyboard
        retype_field(c.typed);
        keys(GLFW_KEY_ENTER);
        if (c.line) {
            EXPECT_FALSE(ed().show_goto_line);
            EXPECT_EQ(ed().cursor, 2 * (*c.line - 1));
            EXPECT_EQ(text_of("status/position"), "Ln " + std::to_string(*c.line) + ", Col 1");
        } else {
            EXPECT_TRUE(ed().show_goto_line);
            EXPECT_EQ(ed().goto_line_text, c.typed);
            EXPECT_EQ(item("goto/text_field:goto_line")->cursor, true);
            keys(GLFW_KEY_ESCAPE);
        }
    }
    // The button does the same.
    ctrl('g');
    retype_field("5");
    tap("goto/button:Go");
    ui.ticks(2);
    EXPECT_FALSE(ed().show_goto_line);
    EXPECT_EQ(text_of("status/position"), "Ln 5, Col 1");
}

TEST_F(EditorFindTest, BarsKeysAndWhatSurvivesClosingThem) {
    open(left_ / "a.txt", "hello\n");
    retype("hello world");
    ctrl('f');
    ui.type_text("wor");
    ui.ticks(2);
    tap("find/checkbox:Regular expression");
    EXPECT_TRUE(ed().regular_expression);
    ctrl('g');
    EXPECT_FALSE(ed().show_find);
    EXPECT_TRUE(ed().show_goto_line);
    ctrl('f');
    EXPECT_TRUE(ed().show_find);
    EXPECT_FALSE(ed().show_goto_line);
    EXPECT_FALSE(ed().show_replace);
    ctrl('h');
    EXPECT_TRUE(ed().show_replace);
    EXPECT_NE(item("find/text_field:replace_text"), nullptr);

    // Escape hides the find bar first, then the go-to bar; the edit survives both.
    ed().show_goto_line = true;
    ui.tick();
    keys(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(ed().show_find);
    EXPECT_TRUE(ed().show_goto_line);
    keys(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(ed().show_goto_line);
    EXPECT_TRUE(app.editor.has_value());
    EXPECT_EQ(ed().text, "hello world");

    // Query and options are kept for the next opening of the bar.
    ctrl('f');
    EXPECT_EQ(text_of("find/text_field:find_query"), "wor");
    EXPECT_TRUE(ed().regular_expression);
    EXPECT_EQ(counter(), "1 of 1");
    keys(GLFW_KEY_ESCAPE);
    keys(GLFW_KEY_ESCAPE);
    EXPECT_TRUE(ed().confirm_close);  // unsaved: the prompt
}

TEST_F(EditorFindTest, ReloadRebuildsTheList) {
    open(left_ / "a.txt", "one one");
    ctrl('f');
    ui.type_text("one");
    ui.ticks(2);
    EXPECT_EQ(counter(), "1 of 2");
    write_file(left_ / "a.txt", "one one one");
    EditorRequests rq;
    rq.reload = true;
    apply_editor_requests(app, rq);
    ui.ticks(2);
    EXPECT_EQ(counter(), "1 of 3");
    EXPECT_EQ(ed().matches.size(), 3u);
}

// A replace made while the text area holds the keyboard reaches the area's own copy: what
// is typed next goes into the new text, at the cursor it had.
TEST_F(EditorFindTest, ReplaceWhileTheTextAreaIsActive) {
    open(left_ / "a.txt", "abc abc");
    ASSERT_TRUE(wait_for_text_focus());
    ed().find_query = "abc";
    ed().replace_text = "x";
    editor_find_build(ed());
    ASSERT_TRUE(editor_replace_all(ed()));
    ui.tick();
    EXPECT_EQ(text_of("text_area:editor_text"), "x x");
    ui.type_text("!");
    ui.ticks(2);
    EXPECT_EQ(ed().text, "!x x");
    // Undo has nothing of the old text to replay.
    ctrl('z');
    EXPECT_EQ(ed().text.find("abc"), std::string::npos);
}

TEST_F(EditorFindTest, ContentSearchHitOpensAtItsLine) {
    write_file(left_ / "hit.txt", "a\nb\nc\nd\n");
    open_search_hit_in_editor(app, left_ / "hit.txt", 3);
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(ed().goto_line_text, "3");
    ui.ticks(4);
    EXPECT_EQ(ed().cursor, 4u);
    EXPECT_EQ(text_of("status/position"), "Ln 3, Col 1");

    // Behind the close prompt of an unsaved text, the line waits with the file.
    retype("changed");
    write_file(left_ / "other.txt", "1\n2\n");
    request_open_in_editor_at_line(app, PaneSide::Left, left_ / "other.txt", 2);
    ui.tick();
    ASSERT_TRUE(ed().pending_open);
    tap("band:pending_open/button:Close without saving");
    ui.ticks(3);
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(ed().title, "other.txt");
    EXPECT_EQ(text_of("status/position"), "Ln 2, Col 1");

    // A line past the end leaves the cursor at the start.
    app.editor.reset();
    request_open_in_editor_at_line(app, PaneSide::Left, left_ / "other.txt", 40);
    ui.ticks(3);
    EXPECT_EQ(text_of("status/position"), "Ln 1, Col 1");
}

}  // namespace
}  // namespace tf::itest
