// The editor window, drawn headless through a real ImGui context fed synthetic input:
// bands and their order, the read-only badge, refusal views, the status bar, the close
// prompt, typing, and the pending-open and lossy-save bands.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "support/editor_window_fixture.h"
#include "support/language_guard.h"

namespace tf::itest {
namespace {

using test::write_file;

using EditorWindowTest = test::EditorWindowFixture;

TEST_F(EditorWindowTest, GoToLineScrollsTheLineIntoView) {
    std::string text;
    for (int i = 1; i <= 5000; ++i) text += "line " + std::to_string(i) + "\n";
    open(left_ / "long.txt", text);
    ASSERT_TRUE(wait_for_text_focus());
    // The jumps go far down, back near the top and then down to the middle, so scrolling is tried
    // in both directions and from a position already scrolled.
    for (const int line : {4000, 12, 2500}) {
        SCOPED_TRACE(line);
        // The shortcut needs frames to open the bar and give its field the keyboard; digits typed
        // earlier would land in the text.
        ui.key_press(GLFW_KEY_G, kModCtrl, "g");
        ui.ticks(2);
        ASSERT_TRUE(app.editor->show_goto_line);
        ui.type_text(std::to_string(line));
        ui.tick();
        ui.key_press(GLFW_KEY_ENTER);
        // Several frames pass because the cursor move and the scroll that follows it are not done
        // in the frame that handles Enter.
        ui.ticks(4);
        EXPECT_EQ(text_of("status/position"), "Ln " + std::to_string(line) + ", Col 1");
        // The line is in the view: between the first line shown whole and the last.
        EXPECT_LE(std::stoi(text_of("first_line")), line) << "the line is above the view";
        EXPECT_GE(std::stoi(text_of("last_line")), line) << "the line is below the view";
    }
}

TEST_F(EditorWindowTest, BandsStandInTheirOrder) {
    open(left_ / "a.txt", "abc");
    EditorState& ed = *app.editor;
    // The states are set directly so that all the bands show together, without having to provoke a
    // conflict, a lossy save and a close in one run.
    ed.read_only = true;
    ed.read_only_reason = "because";
    ed.disk_conflict = std::pair<std::string, std::string>{"opened", "now"};
    // The first number counts characters the encoding cannot write, the second replaced unreadable
    // bytes; only the first is set, so the text speaks of 2 characters.
    ed.lossy_save = EditorLossySave{2, 0};
    ed.confirm_close = true;
    ui.ticks(2);
    const std::vector<std::string> order = {"read_only/reason",       "band:conflict/title",   "band:lossy_save/text",
                                            "band:close_prompt/text", "text_area:editor_text", "status/position"};
    // Starting at -1 lets the first item pass anywhere in the window. Each later one must lie
    // strictly lower, so two bands at the same height fail too.
    float last_y = -1;
    for (const std::string& name : order) {
        const ui::ProbeItem* it = item(name);
        ASSERT_NE(it, nullptr) << name;
        EXPECT_GT(it->rect.y, last_y) << name;
        last_y = it->rect.y;
    }
    EXPECT_EQ(text_of("read_only/reason"), "because");
    EXPECT_EQ(text_of("band:conflict/detail"), "opened   ->   now");
    EXPECT_EQ(text_of("band:lossy_save/text"),
              "2 character(s) cannot be written in Windows-1252 and will be saved as &#N; codes.");
    EXPECT_EQ(nullptr, item("button:Save"));  // read-only: no Save button
}

TEST_F(EditorWindowTest, RemoveAttributeBringsTheSaveButtonBack) {
    write_file(left_ / "r.txt", "abc");
    // The permission is dropped between writing and opening, since the read-only state is
    // determined when the file is opened.
    fs::permissions(left_ / "r.txt", fs::perms::owner_read);
    open_in_editor(app, PaneSide::Left, left_ / "r.txt");
    ui.ticks(3);
    EXPECT_EQ(text_of("read_only/reason"), "read-only attribute (R)");
    EXPECT_EQ(nullptr, item("button:Save"));
    // The click changes the permission on disk and the editor's state together, so the badge
    // disappears and Save returns without reopening the file.
    click("button:Remove attribute");
    ui.tick();
    EXPECT_FALSE(app.editor->read_only);
    EXPECT_NE(nullptr, item("button:Save"));
    EXPECT_EQ(nullptr, item("read_only/reason"));
}

TEST_F(EditorWindowTest, ArchiveAndRemoteBadgesHaveNoRemoveButton) {
    open(left_ / "a.txt", "abc");
    // The file itself is local and writable; replacing the origin alone shows that the button
    // depends on where the file came from, not just on the read-only flag.
    app.editor->origin = EditorOriginArchive{};
    app.editor->read_only = true;
    app.editor->read_only_mark = true;
    app.editor->read_only_reason = "file opened from an archive: saving is not supported yet for this kind of tab";
    ui.ticks(2);
    EXPECT_NE(nullptr, item("read_only/reason"));
    EXPECT_EQ(nullptr, item("button:Remove attribute"));
}

TEST_F(EditorWindowTest, RefusalViewsCloseWithEscape) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* title;
        bool system_editor;
    };
    // The big file exceeds the 8 MB limit by one. The binary one is built with an explicit length
    // of 3, because a string made from the bare literal would stop at the NUL and hold just "a".
    const std::vector<Case> cases = {
        {"big.txt", std::string(9 * 1024 * 1024, 'a'), "File too large", true},
        {"bin.dat", std::string("a\0b", 3), "This file is not text", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(left_ / c.name, c.bytes);
        EXPECT_EQ(text_of("refusal/title"), c.title);
        // An external editor is offered for text that is merely too large, not for content that is
        // not text.
        EXPECT_EQ(item("button:System editor") != nullptr, c.system_editor);
        EXPECT_EQ(nullptr, item("button:Save"));
        if (c.system_editor) {
            EXPECT_NE(text_of("refusal/explanation").find("big.txt is 9 MB, the editing limit is 8 MB."),
                      std::string::npos)
                << text_of("refusal/explanation");
            click("button:System editor");
            // The launch is recorded in the fixture's list. One entry is right for the whole loop,
            // since a single case clicks the button.
            ASSERT_EQ(launched.size(), 1u);
            EXPECT_EQ(launched[0], left_ / c.name);
            ASSERT_TRUE(app.editor);  // stays as it is
        }
        // A refused file has no unsaved text, so Escape closes the window at once, without the
        // prompt.
        ui.key_press(GLFW_KEY_ESCAPE);
        ui.tick();
        EXPECT_FALSE(app.editor);
    }
}

TEST_F(EditorWindowTest, StatusBarLineColumnAndSize) {
    struct Case {
        const char* bytes;
        std::optional<std::uint64_t> cursor;  // placed through the text area
        const char* position;
        const char* lines;
    };
    // The cursor is a byte offset, while the column counts characters. In the last case "été"
    // takes 5 bytes, so offset 5 is column 4. In the first, offset 4 follows the final newline and
    // therefore stands on an empty third line.
    const std::vector<Case> cases = {
        {"a\nb\n", 4, "Ln 3, Col 1", "3 lines - 4 B"},
        {"a\nb\n", 3, "Ln 2, Col 2", "3 lines - 4 B"},
        {"", std::nullopt, "Ln 1, Col 1", "1 lines - 0 B"},
        {"\xC3\xA9t\xC3\xA9", 5, "Ln 1, Col 4", "1 lines - 5 B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        open(left_ / "s.txt", c.bytes);
        if (c.cursor) {
            // Equal ends place the cursor without selecting anything. The request is carried out
            // once the text area holds the keyboard, so the focus has to be awaited before the
            // position is read.
            app.editor->select_request = std::pair<std::uint64_t, std::uint64_t>{*c.cursor, *c.cursor};
            ASSERT_TRUE(wait_for_text_focus());
            ui.ticks(2);
        }
        EXPECT_EQ(text_of("status/position"), c.position);
        EXPECT_EQ(text_of("status/lines"), c.lines);
        EXPECT_EQ(text_of("status/encoding"), "UTF-8");
        EXPECT_EQ(text_of("status/line_ending"), "LF");
        // One number is drawn for each line, including the empty one after a final newline. The
        // expected count comes from the first character of the label: "3 lines" gives 3, the other
        // labels give 1.
        EXPECT_EQ(frame().find_all_prefix("editor/line_number").size(),
                  std::string_view(c.lines).substr(0, 1) == "3" ? 3u : 1u);
    }
}

TEST_F(EditorWindowTest, MixedLineEndingsShowTheWarning) {
    // One LF and one CRLF are enough for the endings to count as mixed.
    open(left_ / "m.txt", "a\nb\r\n");
    const ui::ProbeItem* it = item("status/mixed");
    ASSERT_NE(it, nullptr);
}

TEST_F(EditorWindowTest, TypingKeepsAnEmojiAndMarksTheText) {
    open(left_ / "e.txt", "x\xF0\x9F\x98\x80y");
    // The offset is in bytes: one for "x" and four for the emoji.
    app.editor->select_request = std::pair<std::uint64_t, std::uint64_t>{5, 5};  // after the emoji
    ASSERT_TRUE(wait_for_text_focus());
    ui.type_text("a");
    ui.ticks(2);
    // The literal is split because "a" is a hexadecimal digit and would otherwise be read as part
    // of the \x80 escape.
    EXPECT_EQ(app.editor->text,
              "x\xF0\x9F\x98\x80"
              "ay");
    EXPECT_TRUE(app.editor->unsaved_changes);
    EXPECT_NE(nullptr, item("toolbar/dirty_dot"));
    EXPECT_EQ(text_of("status/modified"), "modified");
    // Ctrl+S saves it in its form.
    ui.key_press(GLFW_KEY_S, kModCtrl, "s");
    ui.tick();
    EXPECT_EQ(read_file(left_ / "e.txt"),
              "x\xF0\x9F\x98\x80"
              "ay");
    EXPECT_FALSE(app.editor->unsaved_changes);
}

TEST_F(EditorWindowTest, ClosePromptCancelAndEscape) {
    open(left_ / "a.txt", "abc");
    retype("changed");
    EXPECT_TRUE(app.editor->unsaved_changes);
    // With unsaved text, the close button only raises the prompt; the editor must survive the
    // click.
    click("toolbar/icon_button:x");
    ui.tick();
    ASSERT_TRUE(app.editor);
    ASSERT_TRUE(app.editor->confirm_close);
    EXPECT_EQ(text_of("band:close_prompt/text"), "Close without saving changes?");
    click("button:Cancel");
    ui.tick();
    ASSERT_TRUE(app.editor);
    EXPECT_FALSE(app.editor->confirm_close);
    EXPECT_EQ(app.editor->text, "changed");

    // Escape works as a toggle here: the first press asks to close, the second dismisses the
    // question. Neither loses the text.
    ui.key_press(GLFW_KEY_ESCAPE);
    ui.tick();
    ASSERT_TRUE(app.editor);
    EXPECT_TRUE(app.editor->confirm_close);
    ui.key_press(GLFW_KEY_ESCAPE);
    ui.tick();
    ASSERT_TRUE(app.editor);
    EXPECT_FALSE(app.editor->confirm_close);

    click("toolbar/icon_button:x");
    ui.tick();
    click("button:Close without saving");
    EXPECT_FALSE(app.editor);
    // Closing without saving leaves the file with its original content.
    EXPECT_EQ(read_file(left_ / "a.txt"), "abc");
}

TEST_F(EditorWindowTest, PendingOpenBandOpensTheOtherFile) {
    write_file(left_ / "b.txt", "bee");
    open(left_ / "a.txt", "abc");
    retype("changed");
    request_open_in_editor(app, PaneSide::Left, left_ / "b.txt");
    ui.ticks(2);
    // The pending file changes the question, naming what will be opened, and its button both
    // discards the text and opens that file.
    EXPECT_EQ(text_of("band:pending_open/text"), "Close without saving changes and open b.txt?");
    click("button:Close without saving");
    ui.tick();
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(app.editor->title, "b.txt");
    EXPECT_EQ(app.editor->text, "bee");
}

TEST_F(EditorWindowTest, LossySaveBandSavesAnywayOrCancels) {
    open(left_ / "w.txt", "caf\xE9");
    // Retyping replaces the whole text, so the arrow is all that remains. The file was read as
    // Windows-1252 because of its lone E9 byte, and that encoding has no arrow.
    retype("\xE2\x86\x92");
    click("toolbar/button:Save");
    ui.tick();
    ASSERT_TRUE(app.editor->lossy_save) << (alert() ? alert()->message : "") << app.editor->disk_conflict.has_value();
    ASSERT_NE(nullptr, item("band:lossy_save/text"));
    click("button:Cancel");
    ui.tick();
    EXPECT_EQ(nullptr, item("band:lossy_save/text"));
    EXPECT_EQ(read_file(left_ / "w.txt"), "caf\xE9");
    // Cancelling is not remembered as consent: a second save has to ask again before "Save anyway"
    // can write the character code.
    click("toolbar/button:Save");
    ui.tick();
    click("button:Save anyway");
    EXPECT_EQ(read_file(left_ / "w.txt"), "&#8594;");
}

// While a modal dialog is open, Escape belongs to it, not to the editor.
TEST_F(EditorWindowTest, NoKeyReachesTheEditorUnderAModalDialog) {
    open(left_ / "a.txt", "abc");
    show_alert(app, "Cannot save", "x");
    // The text is unchanged, so an Escape that slipped through to the editor would close it
    // immediately, without a prompt to hide the mistake.
    ui.key_press(GLFW_KEY_ESCAPE);
    ui.tick();
    EXPECT_TRUE(app.editor);
}

// At the window's smallest width, in both languages: the items of each bar (the toolbar, the
// read-only badge, the find bar with its replace row, the status bar) lie within the bar,
// inside the window's content and a framed band's margins, and no two of them overlap, so
// every right-aligned text stands whole beside the controls at its right.
TEST_F(EditorWindowTest, TheBarsFitTheirItemsAtTheSmallestWidth) {
    ui.set_frame_body([this] {
        keyboard_shortcuts(app);
        // ImGui derives a window's id from the part after "###", so this name finds the window
        // whatever its translated title. It runs on every frame, ahead of the window's own step.
        ImGui::SetWindowSize("###tarnwickfiler_editor", ImVec2(1.0f, 1.0f));  // the constraints make it 480 x 320
        editor_window_step(app);
    });
    struct Rect {
        float x0, y0, x1, y1;
    };
    // The probe stores a position and a size, with z as the width and w as the height; the checks
    // need the two opposite corners.
    auto rect = [](const ui::ProbeItem& it) {
        return Rect{it.rect.x, it.rect.y, it.rect.x + it.rect.z, it.rect.y + it.rect.w};
    };
    // The items right under `bar` stay within [left, right] and apart.
    auto check_bar = [&](std::string_view bar, float inset) {
        SCOPED_TRACE(bar);
        const ui::ProbeItem* content = item("editor/content");
        ASSERT_NE(content, nullptr);
        // Guards the premise: were the window wider than 480, everything could fit and the test
        // would prove nothing. The content is narrower than the window by the padding on both
        // sides.
        EXPECT_NEAR(content->rect.z, 480.0f - 2 * ImGui::GetStyle().WindowPadding.x, 1.0f) << "not the smallest width";
        const float left = content->rect.x + inset, right = content->rect.x + content->rect.z - inset;
        std::vector<const ui::ProbeItem*> items;
        // The prefix also matches things nested inside the bar's items. A further slash in the
        // name marks those, and they are left out because they naturally overlap their parent.
        const std::string prefix = "editor/" + std::string(bar) + "/";
        for (const ui::ProbeItem* it : frame().find_all_prefix(prefix))
            if (it->name.find('/', prefix.size()) == std::string::npos) items.push_back(it);
        // Keeps the check from passing on an empty or nearly empty list, for example after a bar's
        // name has changed.
        EXPECT_GE(items.size(), 3u);
        for (const ui::ProbeItem* it : items) {
            const Rect r = rect(*it);
            EXPECT_GE(r.x0, left - 0.5f) << it->name;
            EXPECT_LE(r.x1, right + 0.5f) << it->name << " ends past the bar's right edge " << right;
        }
        for (std::size_t i = 0; i < items.size(); ++i)
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const Rect a = rect(*items[i]), b = rect(*items[j]);
                if (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1) continue;  // one item, named twice
                // Two rectangles are apart as soon as they are separated on one axis, so items on
                // different rows may share the same columns. Half a pixel of overlap is tolerated
                // for rounding.
                const bool apart =
                    a.x1 <= b.x0 + 0.5f || b.x1 <= a.x0 + 0.5f || a.y1 <= b.y0 + 0.5f || b.y1 <= a.y0 + 0.5f;
                EXPECT_TRUE(apart) << items[i]->name << " overlaps " << items[j]->name;
            }
    };
    for (const std::uint8_t lang : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(lang == 0 ? "French" : "English");
        test::LanguageGuard guard(lang);
        // A writable file with changes, its find bar with the replace row and a counter.
        open(left_ / "w.txt", "alpha beta alpha\r\nalpha\n");
        // The file mixes CRLF and LF, so the mixed-endings warning joins the status bar, and the
        // unsaved mark adds the "modified" text: the bars are tested with more to fit.
        app.editor->unsaved_changes = true;
        ui.key_press(GLFW_KEY_H, kModCtrl, "h");
        ui.tick();
        ui.type_text("alpha");
        ui.ticks(3);
        ASSERT_NE(item("find/hint"), nullptr);
        ASSERT_NE(item("find/counter"), nullptr);
        check_bar("toolbar", 0.0f);
        // The framed bands keep a 10 pixel margin at each side, while the toolbar and the status
        // bar may use the full content width.
        check_bar("find", 10.0f);
        check_bar("status", 0.0f);
        // Dropping the state directly avoids the close prompt that the unsaved mark would raise.
        app.editor.reset();
        ui.tick();
        // A local read-only file: the badge with its button at the right.
        write_file(left_ / "r.txt", "abc");
        fs::permissions(left_ / "r.txt", fs::perms::owner_read);
        open_in_editor(app, PaneSide::Left, left_ / "r.txt");
        ui.ticks(3);
        ASSERT_TRUE(app.editor && app.editor->read_only);
        check_bar("read_only", 10.0f);
        check_bar("toolbar", 0.0f);
        app.editor.reset();
        ui.tick();
        // The write permission is restored so that the pass for the second language can write the
        // same file again.
        fs::permissions(left_ / "r.txt", fs::perms::owner_read | fs::perms::owner_write);
    }
}

}  // namespace
}  // namespace tf::itest
