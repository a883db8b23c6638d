// The batch-rename dialog body driven headless over a temporary folder: typing into its
// fields, toggling its options, the live preview and its conflict marks, Apply.
#include "dialogs/batch_rename_dialog.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "dialog_host.h"
#include "support/process.h"
#include "ui/key_events.h"

namespace tf::dialogs_test {
namespace {

namespace fs = std::filesystem;
using Renames = std::vector<std::pair<fs::path, std::string>>;

// Each test opens the dialog body on real files of a temporary folder, drives it with mouse and
// keys, and reads the result back from the probe of the last drawn frame. value_ holds the options
// and rows that the dialog edits, host_ the window's open flag and the actions it gave out. A test
// therefore calls open or open_paths first, then edits, then reads preview and conflicts, and
// calls apply last, since that closes the dialog. The reading helpers see only what a frame has
// drawn, which is why the edits end with a tick.
class BatchRenameDialog : public DialogTest {
public:  // the case tables' actions call the helpers
    // The dialog opened on these names (files, or folders for names ending in '/'), with
    // the state request_batch_rename gives it.
    std::unique_ptr<test::UiDriver> open(std::vector<std::string> names) {
        std::vector<fs::path> paths;
        for (const std::string& n : names) {
            const fs::path p = dir_ / n;
            if (n.ends_with('/')) {
                fs::create_directory(p);
                // The path ends in a separator, so its last component is empty; parent_path drops
                // only that, and "my.photos/" gives the path of my.photos itself.
                paths.push_back(p.parent_path());
            } else {
                // The temporary stream closes at the end of the statement, so the file is on disk
                // before the rows and their conflicts are computed.
                std::ofstream(p) << "x";
                paths.push_back(p);
            }
        }
        return open_paths(std::move(paths));
    }
    // The dialog opened on these paths as they are.
    std::unique_ptr<test::UiDriver> open_paths(std::vector<fs::path> paths) {
        // A test may open several times; the options left by the previous open must not reach the
        // next one.
        value_.state = {};
        value_.state.paths = std::move(paths);
        value_.state.side = PaneSide::Right;
        // The rows are computed before the first frame, so that frame already has a preview to
        // show.
        batch_rename_compute(value_.state);
        host_.title = "Batch rename";
        host_.resizable = true;
        host_.size = ImVec2(640, 540);
        // The body refers to value_ through this and copies nothing, so an edit made in one frame
        // is still there in the next and the tests can read it from value_.state.
        host_.body = [this](bool& close, std::optional<DialogAction>& result) {
            batch_rename_dialog(close, value_, result);
        };
        return start(host_);
    }
    fs::path path(std::string_view name) const { return dir_ / name; }

    // Clicks into a field and types (the field then has the keyboard).
    void type_into(test::UiDriver& ui, std::string_view field, std::string_view text) {
        // The click gives the keyboard focus but does not empty the field, so the text adds to
        // whatever is already there.
        click(ui, fmt::format("text_field:{}", field));
        ui.type_text(text);
        ui.tick();
    }
    // Empties a field that has the keyboard.
    void clear_field(test::UiDriver& ui, std::string_view field, std::size_t chars) {
        click(ui, fmt::format("text_field:{}", field));
        // One press more than the text is long: for chars = 1 there are two, the second on an
        // empty field. Backspace deletes only what is before the caret, so the click has to leave
        // the caret behind the text.
        for (std::size_t i = 0; i < chars + 1; ++i) {
            ui.key_press(GLFW_KEY_BACKSPACE);
            ui.tick();
        }
    }
    // Double-clicks a number field (to type into it), types and presses Enter.
    void type_number(test::UiDriver& ui, std::string_view field, std::string_view text) {
        const ui::ProbeItem* it = item(fmt::format("number:{}", field));
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks too.
        ASSERT_NE(it, nullptr);
        // The centre is copied out now, so the item pointer is not used once more frames have run.
        const ImVec2 at = it->center();
        ui.mouse_move(at);
        ui.ticks(30);  // past the double-click time of an earlier click
        ui.double_click(at);
        ui.key_press(GLFW_KEY_A, kModCtrl);  // the whole text, also when the field kept its caret
        ui.tick();
        ui.type_text(text);
        ui.tick();
        ui.key_press(GLFW_KEY_ENTER);
        // Callers read the state and the preview right after this returns, so the frames that take
        // in the entry are run here.
        ui.ticks(2);
    }

    // The lambdas of the case table get a reference to the fixture, and through it a derived test
    // body can reach only public members; this makes the base's click callable there.
    static void click(test::UiDriver& ui, std::string_view name) { DialogTest::click(ui, name); }

protected:
    // Rows are read from index 0 until one is not found in the last frame, so the length of the
    // list is itself part of what a test compares. A row drawn without text gives an empty string.
    std::vector<std::string> preview(std::string_view column) const {
        std::vector<std::string> out;
        for (std::size_t i = 0;
             const ui::ProbeItem* it = ui::probe_last_frame().find(fmt::format("preview/row:{}/{}", i, column)); ++i)
            out.push_back(it->text.value_or(""));
        return out;
    }
    // The number of entries comes from the state, the marks from the drawn frame; a row that was
    // not drawn reads as having no conflict.
    std::vector<bool> conflicts() const {
        std::vector<bool> out;
        for (std::size_t i = 0; i < value_.state.rows.size(); ++i)
            out.push_back(ui::probe_last_frame().find(fmt::format("preview/row:{}/conflict", i)) != nullptr);
        return out;
    }
    // A missing button, or one that reports no enabled flag, counts as disabled.
    bool apply_enabled() const {
        const ui::ProbeItem* it = item("button:Apply");
        return it != nullptr && it->enabled.value_or(false);
    }
    // Found by its whole English text, so the lookup works only while the dialog is in English;
    // null means the warning is not shown.
    const ui::ProbeItem* warning() const {
        return maybe("label:Some names conflict (duplicates or an existing file): fix before applying.");
    }
    Renames apply(test::UiDriver& ui) {
        click(ui, "button:Apply");
        EXPECT_FALSE(host_.open);
        // The results add up in host_, so exactly one is expected only when host_ was fresh at the
        // open.
        EXPECT_EQ(host_.results.size(), 1u);
        // EXPECT does not stop the function, and back() on an empty list would be undefined.
        if (host_.results.empty()) return {};
        const auto& a = std::get<action::BatchRename>(host_.results.back());
        // The side put into the state by open_paths has to come out unchanged in the action.
        EXPECT_EQ(a.side, PaneSide::Right);
        return a.renames;
    }

    test::TempDir dir_;
    dialog::BatchRename value_;
    DialogHost host_;
};

// With no name changed Apply stays enabled and closes the dialog with an empty list, which is not
// an error.
TEST_F(BatchRenameDialog, OneUnchangedFileAppliesAnEmptyList) {
    auto ui = open({"a.txt"});
    EXPECT_EQ(text_of("dialog_header:Batch rename"), "Batch rename");
    EXPECT_EQ(item("dialog_header:Batch rename")->icon, "pencil-ruler");
    EXPECT_GE(item("dialog_header:Batch rename")->rect.z, 600.0f);
    EXPECT_EQ(text_of("count"), "1 item(s)");
    EXPECT_EQ(preview("current"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(preview("new"), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(apply_enabled());
    EXPECT_EQ(warning(), nullptr);
    const ui::ProbeItem* apply_button = item("button:Apply");
    EXPECT_EQ(apply_button->icon, "check");
    EXPECT_EQ(apply_button->color, ui::theme_palette(true)[ui::kSlotOnAccent]);
    EXPECT_EQ(item("button:Cancel")->color, ui::theme_palette(true)[ui::kSlotText]);
    EXPECT_LT(item("button:Cancel")->rect.x, apply_button->rect.x);
    EXPECT_TRUE(apply(*ui).empty());
}

TEST_F(BatchRenameDialog, FrenchTexts) {
    // Set before the open so that the first frame is already drawn in French.
    ui_language_flag = 0;
    auto ui = open({"a.txt", "b.txt"});
    for (const char* name :
         {"dialog_header:Renommage par lot",
          "label:Rechercher :", "label:Remplacer par :", "checkbox:Expression reguliere", "checkbox:Respecter la casse",
          "label:Prefixe :", "label:Suffixe :", "checkbox:Numerotation",
          "label:Debut :", "label:Pas :", "label:Chiffres :", "label:Casse :", "radio:Inchangee", "radio:MAJUSCULES",
          "radio:minuscules", "radio:Premiere Lettre", "button:Appliquer", "button:Annuler"})
        EXPECT_NE(maybe(name), nullptr) << name;
    EXPECT_EQ(text_of("combo:Position"), "Apres le nom");
    EXPECT_EQ(text_of("count"), "2 element(s)");
}

TEST_F(BatchRenameDialog, OptionsChangeThePreviewInTheSameFrame) {
    struct Case {
        const char* label;
        std::vector<std::string> names;
        std::function<void(BatchRenameDialog&, test::UiDriver&)> act;
        std::vector<std::string> expect_new;
    };
    // With the defaults the count starts at 1, goes up by 1 and is padded to two digits, so a.txt
    // and b.txt become a01.txt and b02.txt, the number going before the extension.
    const Case cases[] = {
        {"numbering with the defaults",
         {"a.txt", "b.txt"},
         [](BatchRenameDialog& t, test::UiDriver& ui) { t.click(ui, "checkbox:Numbering"); },
         {"a01.txt", "b02.txt"}},
        {"numbering before the name",
         {"a.txt", "b.txt"},
         [](BatchRenameDialog& t, test::UiDriver& ui) {
             t.click(ui, "checkbox:Numbering");
             t.click(ui, "combo:Position");
             // The list of the combo needs frames to appear before its entry can be clicked.
             ui.ticks(2);
             t.click(ui, "combo_entry:Before the name");
         },
         {"01a.txt", "02b.txt"}},
        {"numbering from 9, one digit",
         {"a", "b", "c"},
         [](BatchRenameDialog& t, test::UiDriver& ui) {
             t.click(ui, "checkbox:Numbering");
             t.type_number(ui, "start", "9");
             // The digits are a minimum width: from 9 with one digit the rows get 9, 10 and 11,
             // and nothing is cut off.
             t.type_number(ui, "digits", "1");
         },
         {"a9", "b10", "c11"}},
        {"plain find, case-insensitive",
         {"xfooYfoo.txt"},
         [](BatchRenameDialog& t, test::UiDriver& ui) {
             t.type_into(ui, "find", "FOO");
             t.type_into(ui, "replace", "-");
         },
         {"x-Y-.txt"}},
        {"plain find, case-sensitive",
         {"xfooYFOO.txt"},
         [](BatchRenameDialog& t, test::UiDriver& ui) {
             t.click(ui, "checkbox:Case sensitive");
             t.type_into(ui, "find", "FOO");
             t.type_into(ui, "replace", "-");
         },
         {"xfooY-.txt"}},
        {"regular expression with groups",
         {"10-20.txt"},
         [](BatchRenameDialog& t, test::UiDriver& ui) {
             t.click(ui, "checkbox:Regular expression");
             t.type_into(ui, "find", "(\\d+)-(\\d+)");
             // On 10-20 the first group is 10 and the second 20, so "$2-$1" gives 20-10.
             t.type_into(ui, "replace", "$2-$1");
         },
         {"20-10.txt"}},
        {"pattern that does not compile is plain text",
         {"a(b.txt"},
         [](BatchRenameDialog& t, test::UiDriver& ui) {
             t.click(ui, "checkbox:Regular expression");
             // An unclosed group is no valid expression, so the parenthesis is searched for as it
             // stands and a(b becomes a_b.
             t.type_into(ui, "find", "(");
             t.type_into(ui, "replace", "_");
         },
         {"a_b.txt"}},
        {"prefix and suffix",
         {"note.txt", ".profile"},
         [](BatchRenameDialog& t, test::UiDriver& ui) {
             t.type_into(ui, "prefix", "x");
             // The suffix goes before the extension, but the leading dot of .profile starts no
             // extension, so there the suffix lands at the very end.
             t.type_into(ui, "suffix", "_v2");
         },
         {"xnote_v2.txt", "x.profile_v2"}},
        {"upper case keeps the extension",
         {"archive.tar.gz"},
         [](BatchRenameDialog& t, test::UiDriver& ui) { t.click(ui, "radio:UPPERCASE"); },
         {"ARCHIVE.TAR.gz"}},
        {"title case",
         {"hello world.md"},
         [](BatchRenameDialog& t, test::UiDriver& ui) { t.click(ui, "radio:Title Case"); },
         {"Hello World.md"}},
        {"a folder has no extension",
         {"my.photos/"},
         [](BatchRenameDialog& t, test::UiDriver& ui) {
             // The dot is replaced like any other character, because the whole of a folder's name
             // counts as its name.
             t.type_into(ui, "find", ".");
             t.type_into(ui, "replace", "_");
         },
         {"my_photos"}},
    };
    // All cases share one temporary folder and the files of earlier cases stay in it. A new case
    // must not expect a name that an earlier one created, or the row would show a conflict.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto ui = open(c.names);
        c.act(*this, *ui);
        ASSERT_TRUE(host_.open);
        EXPECT_EQ(preview("new"), c.expect_new);
        std::vector<std::string> rows;
        for (const BatchRenameRow& r : value_.state.rows) rows.push_back(r.new_name);
        EXPECT_EQ(rows, c.expect_new) << "the state holds what the preview shows";
        EXPECT_EQ(conflicts(), std::vector<bool>(c.expect_new.size(), false));
        EXPECT_TRUE(apply_enabled());
        host_ = {};
    }
}

TEST_F(BatchRenameDialog, ApplyHandsOverOnlyTheChangedRowsInRowOrder) {
    auto ui = open({"b-old.txt", "same.txt", "a-old.txt"});
    type_into(*ui, "find", "-old");
    type_into(*ui, "replace", "-new");
    EXPECT_EQ(preview("new"), (std::vector<std::string>{"b-new.txt", "same.txt", "a-new.txt"}));
    // The row without "-old" is left out, and b comes before a: the list follows the rows and is
    // not sorted.
    EXPECT_EQ(apply(*ui), (Renames{{path("b-old.txt"), "b-new.txt"}, {path("a-old.txt"), "a-new.txt"}}));
}

// The byte FF is not valid UTF-8 and shows as U+FFFD. The new name is built from that shown text,
// so it differs from the name on disk and the row counts as changed without any edit. The path
// handed over keeps the original byte, so the file can still be found.
TEST_F(BatchRenameDialog, NameThatIsNotUnicodeIsShownReplacedAndAlwaysHandedOver) {
    auto ui = open({"bad\xFF.txt", "good.txt"});
    EXPECT_EQ(preview("current"), (std::vector<std::string>{"bad\xEF\xBF\xBD.txt", "good.txt"}));
    const Renames renames = apply(*ui);
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].first, path("bad\xFF.txt"));
}

// The rows of a remote folder: '\\' separates their names on every system, so the current
// column shows the name alone and an unchanged row is not handed over.
TEST_F(BatchRenameDialog, RowsOfARemoteFolderShowTheirNamesAndOnlyTheChangedOnesApply) {
    // These paths are not created on disk; open_paths takes them as they are.
    const fs::path a("\\REMOTE\\ftp\\host_21\\docs\\a.txt");
    const fs::path b("\\REMOTE\\ftp\\host_21\\docs\\b.txt");
    auto ui = open_paths({a, b});
    EXPECT_EQ(preview("current"), (std::vector<std::string>{"a.txt", "b.txt"}));
    type_into(*ui, "find", "b");
    type_into(*ui, "replace", "c");
    EXPECT_EQ(preview("new"), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(conflicts(), (std::vector<bool>{false, false}));
    EXPECT_EQ(apply(*ui), (Renames{{b, "c.txt"}}));
}

// Where names ignore case, photo.JPG already exists as the very file being renamed, and that must
// not count as a conflict.
TEST_F(BatchRenameDialog, LowerCaseAloneIsNoConflict) {
    auto ui = open({"Photo.JPG"});
    click(*ui, "radio:lowercase");
    EXPECT_EQ(preview("new"), std::vector<std::string>{"photo.JPG"});
    EXPECT_EQ(conflicts(), std::vector<bool>{false});
    EXPECT_EQ(apply(*ui), (Renames{{path("Photo.JPG"), "photo.JPG"}}));
}

TEST_F(BatchRenameDialog, DuplicatesAreMarkedUntilTheFindFieldIsEmptied) {
    auto ui = open({"report1.txt", "report2.txt"});
    // Only report1 changes, to report2; the second row keeps its name, yet both are marked because
    // they end up the same.
    type_into(*ui, "find", "1");
    type_into(*ui, "replace", "2");
    EXPECT_EQ(preview("new"), (std::vector<std::string>{"report2.txt", "report2.txt"}));
    EXPECT_EQ(conflicts(), (std::vector<bool>{true, true}));
    const ui::ProbeItem* mark = item("preview/row:0/conflict");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->icon, "triangle-alert");
    EXPECT_EQ(mark->size, 12.0f);
    // The style colour goes through its packed 32-bit form, so it is rounded to eight bits a
    // channel before the comparison.
    const ui::Rgba style_error = ui::Rgba::from_u32(ImGui::ColorConvertFloat4ToU32(ui_style().colors.error_text));
    EXPECT_EQ(mark->tint, style_error);
    EXPECT_EQ(item("preview/row:0/new")->color, style_error);
    ASSERT_NE(warning(), nullptr);
    EXPECT_EQ(warning()->color, ui::theme_palette(true)[ui::kSlotDanger]);
    EXPECT_FALSE(apply_enabled());
    // A click on the disabled button must neither close the dialog nor give out an action.
    click(*ui, "button:Apply");
    EXPECT_TRUE(host_.open);
    EXPECT_TRUE(host_.results.empty());

    // Emptying the find field: in the frame of the last deletion the marks are gone.
    clear_field(*ui, "find", 1);
    // The replacement text "2" is still in its field, but with nothing to find it changes no name.
    EXPECT_EQ(value_.state.find, "");
    EXPECT_EQ(conflicts(), (std::vector<bool>{false, false}));
    EXPECT_EQ(warning(), nullptr);
    EXPECT_TRUE(apply_enabled());
    EXPECT_TRUE(apply(*ui).empty()) << "every name is back to the current one";
}

TEST_F(BatchRenameDialog, ExistingFileAndUnsafeNamesConflictButASwapDoesNot) {
    {
        SCOPED_TRACE("an existing file outside the batch");
        // This file is on disk but not in the batch, so nothing moves it out of the way of a.txt
        // becoming b.txt.
        std::ofstream(path("b.txt")) << "x";
        auto ui = open({"a.txt"});
        type_into(*ui, "find", "a");
        type_into(*ui, "replace", "b");
        EXPECT_EQ(conflicts(), std::vector<bool>{true});
        EXPECT_FALSE(apply_enabled());
        host_ = {};
    }
    // One replacement holds a path separator, the other is the name of the parent folder; neither
    // can be a file's new name.
    for (const char* replacement : {"x/y", ".."}) {
        SCOPED_TRACE(replacement);
        auto ui = open({"n"});
        type_into(*ui, "find", "n");
        type_into(*ui, "replace", replacement);
        EXPECT_EQ(conflicts(), std::vector<bool>{true});
        EXPECT_FALSE(apply_enabled());
        EXPECT_NE(warning(), nullptr);
        host_ = {};
    }
    {
        SCOPED_TRACE("a swap");
        auto ui = open({"ab", "ba"});
        click(*ui, "checkbox:Regular expression");
        // Each row takes the name the other gives up. Both targets exist on disk, but they belong
        // to rows of the batch that are themselves renamed, so there is no conflict.
        type_into(*ui, "find", "^(.)(.)$");
        type_into(*ui, "replace", "$2$1");
        EXPECT_EQ(preview("new"), (std::vector<std::string>{"ba", "ab"}));
        EXPECT_EQ(conflicts(), (std::vector<bool>{false, false}));
        EXPECT_EQ(apply(*ui), (Renames{{path("ab"), "ba"}, {path("ba"), "ab"}}));
    }
}

TEST_F(BatchRenameDialog, NumberFieldsAreGreyedWhileNumberingIsOff) {
    auto ui = open({"a.txt"});
    for (const char* name : {"number:start", "number:step", "number:digits", "combo:Position"})
        EXPECT_EQ(item(name)->enabled, false) << name;
    // Typing into the greyed field must leave the start at its default of 1.
    type_number(*ui, "start", "5");
    EXPECT_EQ(value_.state.start, 1u);
    click(*ui, "checkbox:Numbering");
    for (const char* name : {"number:start", "number:step", "number:digits", "combo:Position"})
        EXPECT_EQ(item(name)->enabled, true) << name;
    type_number(*ui, "step", "10");
    EXPECT_EQ(value_.state.step, 10u);
    click(*ui, "checkbox:Numbering");
    EXPECT_EQ(value_.state.step, 10u) << "values stay as they were";
    EXPECT_EQ(preview("new"), std::vector<std::string>{"a.txt"});
}

TEST_F(BatchRenameDialog, DigitsAreKeptBetweenOneAndEight) {
    auto ui = open({"a.txt"});
    click(*ui, "checkbox:Numbering");
    // 12 is brought down to 8, so the number 1 is padded to 00000001; below, 0 is brought up to 1
    // and the number stands without padding.
    type_number(*ui, "digits", "12");
    EXPECT_EQ(value_.state.digits, 8u);
    EXPECT_EQ(preview("new"), std::vector<std::string>{"a00000001.txt"});
    type_number(*ui, "digits", "0");
    EXPECT_EQ(value_.state.digits, 1u);
    EXPECT_EQ(preview("new"), std::vector<std::string>{"a1.txt"});
}

TEST_F(BatchRenameDialog, EnterEscapeCancelAndCloseNeverApply) {
    auto ui = open({"a.txt"});
    type_into(*ui, "find", "a");
    type_into(*ui, "replace", "z");
    // Neither Enter nor Escape may apply or close; the edit made before them must survive as well.
    ui->key_press(GLFW_KEY_ENTER);
    ui->tick();
    ui->key_press(GLFW_KEY_ESCAPE);
    ui->ticks(2);
    EXPECT_TRUE(host_.open);
    EXPECT_TRUE(host_.results.empty());
    EXPECT_EQ(value_.state.replace, "z") << "the options live in the state from frame to frame";
    click(*ui, "button:Cancel");
    EXPECT_FALSE(host_.open);
    EXPECT_TRUE(host_.results.empty());

    // The driver is destroyed before the host it was started on is replaced; the second dialog
    // then tries the close button of the header.
    ui.reset();
    host_ = {};
    ui = open({"a.txt"});
    click(*ui, "dialog_header:Batch rename/close");
    EXPECT_FALSE(host_.open);
    EXPECT_TRUE(host_.results.empty());
}

// Past the frame's budget the preview is computed on a worker: the frame that took the
// edit shows Apply disabled (its rows are older than the options) until the rows are in.
TEST_F(BatchRenameDialog, PastTheBudgetApplyWaitsForThePreviewOfTheOptions) {
    auto ui = open({"b-old.txt", "a-old.txt"});
    ui->ticks(2);
    ASSERT_TRUE(apply_enabled());
    // The budget is not part of the fixture, so the old value is kept to be put back for the tests
    // that follow.
    const auto saved = batch_rename_preview_budget();
    // With a budget of zero the preview goes to the worker even for two rows.
    set_batch_rename_preview_budget(std::chrono::milliseconds(0));
    type_into(*ui, "find", "-old");
    EXPECT_FALSE(apply_enabled());
    // The sleep of 1 ms a round bounds the wait at about a minute or a little more, so a worker
    // that never finishes fails the test instead of hanging it.
    for (int i = 0; i < 60000 && !batch_rename_preview_current(value_.state); ++i) {
        ui->tick();
        // Asked again after the tick, since that frame may have taken the rows in; the button has
        // to be disabled only while they are still out of date.
        if (!batch_rename_preview_current(value_.state)) EXPECT_FALSE(apply_enabled());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Put back before the ASSERT, which would leave the test on failure and keep the zero budget
    // for later ones.
    set_batch_rename_preview_budget(saved);
    ASSERT_TRUE(batch_rename_preview_current(value_.state));
    // One more frame, so that the button and preview read below are drawn from the finished rows.
    ui->tick();
    EXPECT_TRUE(apply_enabled());
    EXPECT_EQ(preview("new"), (std::vector<std::string>{"b.txt", "a.txt"}));
    EXPECT_EQ(apply(*ui), (Renames{{path("b-old.txt"), "b.txt"}, {path("a-old.txt"), "a.txt"}}));
}

}  // namespace
}  // namespace tf::dialogs_test
