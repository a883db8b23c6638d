// The name, delete and properties dialog bodies driven headless: typed names, Enter and
// the buttons, texts and colours read through the UI probe, the actions handed over.
#include "dialogs/file_dialogs.h"

#include <GLFW/glfw3.h>

#include <string>
#include <variant>

#include <fmt/format.h>

#include "dialog_host.h"

namespace tf::dialogs_test {
namespace {

namespace fs = std::filesystem;

// True selects the dark palette. The driver starts in the dark theme unless a test passes another
// one, so most colour checks here compare against kDark; kLight serves the alert test, which runs
// in both themes.
const ui::ThemePalette kDark = ui::theme_palette(true);
const ui::ThemePalette kLight = ui::theme_palette(false);

// The style's dimmed text colour.
ui::Rgba weak_text() { return ui::Rgba::from_u32(ImGui::ColorConvertFloat4ToU32(ui_style().colors.weak_text)); }

// ------------------------------------------------------------------ name dialogs

enum class NameKind { NewFolder, NewFile, NewFileForEditor, Rename };

// One run of HandsOverTheNameAsTyped. An empty typed text means the name the dialog opened with is
// confirmed untouched, so expect_name must then equal what initial_name gives for that kind.
struct NameCase {
    const char* label;
    NameKind kind;
    std::string typed;        // typed after opening (replacing the text the field selected)
    bool by_enter;            // Enter in the field, or a click on the confirming button
    std::string expect_name;  // the name handed over
};

// Combines the probe and language setup of DialogTest with a NameCase parameter, so the
// parameterised test can use start, item and click like the plain ones.
class NameDialog : public DialogTest, public ::testing::WithParamInterface<NameCase> {};

// What the caller of a name dialog owns between frames: the text the field edits in place, and the
// path that the Rename kind alone reads.
struct NameState {
    std::string name;
    fs::path target = "/data/photos/IMG_0001.JPG";
};

// The body keeps a reference to st, so the state must outlive the returned host; kind is captured
// by value because the parameter is gone once this function returns. PaneSide::Right is passed
// throughout so that the tests can check the side comes back in the action.
DialogHost name_host(NameKind kind, NameState& st) {
    DialogHost host;
    host.body = [kind, &st](bool& close, std::optional<DialogAction>& result) {
        switch (kind) {
            case NameKind::NewFolder: new_folder_dialog(close, st.name, result, PaneSide::Right); break;
            case NameKind::NewFile: new_file_dialog(close, st.name, result, PaneSide::Right, false); break;
            // Same dialog as NewFile; the last argument is what should come back as
            // open_in_editor.
            case NameKind::NewFileForEditor: new_file_dialog(close, st.name, result, PaneSide::Right, true); break;
            case NameKind::Rename: rename_dialog(close, st.target, st.name, result, PaneSide::Right); break;
        }
    };
    return host;
}

// The caller supplies the starting name, not the dialog, so these strings are test data.
// "IMG_0001.JPG" is the file name of NameState::target, as a rename would start from.
std::string initial_name(NameKind kind) {
    switch (kind) {
        case NameKind::NewFolder: return "New folder";
        case NameKind::NewFile:
        case NameKind::NewFileForEditor: return "new_file.txt";
        case NameKind::Rename: return "IMG_0001.JPG";
    }
    // Reached only by a value outside the enum; it gives the function a return on each path.
    return {};
}

// English labels: they match because SetUp sets the language flag to 1, so a test that changes the
// language can't use this helper.
std::string_view confirm_label(NameKind kind) { return kind == NameKind::Rename ? "Rename" : "Create"; }

// Opens the dialog, optionally types, confirms by key or click, then checks that exactly one
// action of the right kind carries the name, the side and the fields particular to that kind.
TEST_P(NameDialog, HandsOverTheNameAsTyped) {
    const NameCase& c = GetParam();
    // Only the name is given here; target keeps its default member value.
    NameState st{initial_name(c.kind)};
    DialogHost host = name_host(c.kind, st);
    // The driver's frame body refers to host, so host is declared first and therefore destroyed
    // after the driver.
    auto ui = start(host);
    ASSERT_TRUE(item("text_field:name")->cursor.value_or(false)) << "the field has the keyboard at open";
    if (!c.typed.empty()) {
        // The opened field has its text selected, so typing replaces it: "Photos 2024" over "New
        // folder" leaves "Photos 2024", not the two joined.
        ui->type_text(c.typed);
        ui->tick();
    }
    // Typing by itself must not close the dialog; otherwise the confirmation below would be tested
    // on a host that no longer draws.
    ASSERT_TRUE(host.open);
    if (c.by_enter) {
        ui->key_press(GLFW_KEY_ENTER);
        ui->tick();
    } else {
        click(*ui, fmt::format("button:{}", confirm_label(c.kind)));
    }
    EXPECT_FALSE(host.open) << "closed in the frame of the confirmation";
    // Fatal on purpose: front() on an empty vector is undefined. A size of 1 also rules out an
    // action handed over twice.
    ASSERT_EQ(host.results.size(), 1u);
    const DialogAction& a = host.results.front();
    switch (c.kind) {
        case NameKind::NewFolder: {
            // get_if gives null when the variant holds another action, so a wrong kind fails the
            // assertion instead of throwing.
            const auto* nf = std::get_if<action::NewFolder>(&a);
            ASSERT_NE(nf, nullptr);
            EXPECT_EQ(nf->name, c.expect_name);
            EXPECT_EQ(nf->side, PaneSide::Right);
            break;
        }
        case NameKind::NewFile:
        case NameKind::NewFileForEditor: {
            const auto* nf = std::get_if<action::NewFile>(&a);
            ASSERT_NE(nf, nullptr);
            EXPECT_EQ(nf->name, c.expect_name);
            EXPECT_EQ(nf->side, PaneSide::Right);
            // The one field that tells the two new-file kinds apart.
            EXPECT_EQ(nf->open_in_editor, c.kind == NameKind::NewFileForEditor);
            break;
        }
        case NameKind::Rename: {
            const auto* r = std::get_if<action::Rename>(&a);
            ASSERT_NE(r, nullptr);
            // The original path comes back whole and the new name separately; the dialog doesn't
            // join them.
            EXPECT_EQ(r->path, st.target);
            EXPECT_EQ(r->new_name, c.expect_name);
            EXPECT_EQ(r->side, PaneSide::Right);
            break;
        }
    }
}

// The names chosen show that the dialog neither trims nor validates: two blanks and "a/b" come
// back unchanged. The \xC3\xA9 and \xC3\xA0 bytes are UTF-8 for accented letters; the "j" and the
// blank after them aren't hex digits, so they end the escapes. The final lambda turns each label
// into the test's name, so labels must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameDialog,
    ::testing::Values(NameCase{"FolderEnterAtOnce", NameKind::NewFolder, "", true, "New folder"},
                      NameCase{"FolderTypedEnter", NameKind::NewFolder, "Photos 2024", true, "Photos 2024"},
                      NameCase{"FolderTypedButton", NameKind::NewFolder, "d\xC3\xA9j\xC3\xA0 vu", false,
                               "d\xC3\xA9j\xC3\xA0 vu"},
                      NameCase{"FolderBlanksAsTyped", NameKind::NewFolder, "  ", false, "  "},
                      NameCase{"FileEnterAtOnce", NameKind::NewFile, "", true, "new_file.txt"},
                      NameCase{"FileForEditorEnter", NameKind::NewFileForEditor, "", true, "new_file.txt"},
                      NameCase{"FileTypedButton", NameKind::NewFile, "notes.md", false, "notes.md"},
                      NameCase{"RenameEnterUnchanged", NameKind::Rename, "", true, "IMG_0001.JPG"},
                      NameCase{"RenameTypedEnter", NameKind::Rename, "beach.jpg", true, "beach.jpg"},
                      NameCase{"RenameTypedButton", NameKind::Rename, "a/b", false, "a/b"}),
    [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.label); });

// Probe names contain the displayed text, so finding "dialog_header:Nouveau dossier" or
// "button:Creer" is itself the check of the wording; the assertions that follow cover icon,
// colours and placement.
TEST_F(DialogTest, NameDialogsShowTheirTextsInBothLanguages) {
    struct Case {
        NameKind kind;
        // 1 gives the English texts, 0 the French ones.
        std::uint8_t lang;
        const char* title;
        const char* icon;
        const char* confirm;
        const char* cancel;
    };
    const Case cases[] = {
        {NameKind::NewFolder, 1, "New folder", "folder-plus", "Create", "Cancel"},
        {NameKind::NewFolder, 0, "Nouveau dossier", "folder-plus", "Creer", "Annuler"},
        {NameKind::NewFile, 1, "New file", "file-plus", "Create", "Cancel"},
        {NameKind::NewFile, 0, "Nouveau fichier", "file-plus", "Creer", "Annuler"},
        {NameKind::Rename, 1, "Rename", "pencil", "Rename", "Cancel"},
        {NameKind::Rename, 0, "Renommer", "pencil", "Renommer", "Annuler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Set before start, because start already draws the frames whose texts are read. TearDown
        // puts back the value from before the test, so the loop needs no cleanup.
        ui_language_flag = c.lang;
        // A name that resembles none of the titles or labels; the texts don't depend on it.
        NameState st{"x"};
        DialogHost host = name_host(c.kind, st);
        auto ui = start(host);
        const ui::ProbeItem* header = item(fmt::format("dialog_header:{}", c.title));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->icon, c.icon);
        EXPECT_EQ(header->tint, kDark[ui::kSlotAccent]);
        const ui::ProbeItem* confirm = item(fmt::format("button:{}", c.confirm));
        const ui::ProbeItem* cancel = item(fmt::format("button:{}", c.cancel));
        ASSERT_NE(confirm, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(confirm->color, kDark[ui::kSlotOnAccent]);
        // Unlike the delete dialog's confirming button, which carries an icon.
        EXPECT_FALSE(confirm->icon.has_value());
        EXPECT_EQ(cancel->color, kDark[ui::kSlotText]);
        // In a probe rect x and y are the top left corner, z is the width and w the height, so
        // this is a minimum height.
        EXPECT_GE(confirm->rect.w, 26.0f);
        // Laid out from the right edge: the confirming button last, Cancel to its left.
        EXPECT_LT(cancel->rect.x, confirm->rect.x);
        EXPECT_FLOAT_EQ(confirm->rect.x + confirm->rect.z, header->rect.x + header->rect.z);
        // Minimum content widths: 360 for renaming, 320 for the two creating dialogs. Lower
        // bounds, since the window fits itself to its content and may be wider.
        EXPECT_GE(header->rect.z, c.kind == NameKind::Rename ? 360.0f : 320.0f);
        if (c.kind == NameKind::Rename) {
            EXPECT_EQ(text_of("path"), "/data/photos/IMG_0001.JPG");
            EXPECT_EQ(item("path")->color, weak_text());
            // The path being renamed stands above the field; y grows downwards.
            EXPECT_LT(item("path")->rect.y, item("text_field:name")->rect.y);
        } else {
            // The creating dialogs have no path line. maybe looks the name up directly in the last
            // frame, where null is the expected answer.
            EXPECT_EQ(maybe("path"), nullptr);
        }
    }
}

// Both ways out, the Cancel button and the header's close control, must set the close flag and
// leave the action slot empty, even after the name was edited.
TEST_F(DialogTest, CancelAndCloseHandOverNothing) {
    for (const char* way : {"button:Cancel", "dialog_header:New folder/close"}) {
        SCOPED_TRACE(way);
        NameState st{"New folder"};
        DialogHost host = name_host(NameKind::NewFolder, st);
        auto ui = start(host);
        ui->type_text("kept?");
        ui->tick();
        click(*ui, way);
        EXPECT_FALSE(host.open);
        EXPECT_TRUE(host.results.empty());
    }
}

// An empty name is not refused by the dialog: Create stays usable and hands over "". Whatever rule
// applies to empty names has to be enforced by the receiver of the action.
TEST_F(DialogTest, EmptiedFieldStillConfirmsAndEscapeDoesNotClose) {
    NameState st{"New folder"};
    DialogHost host = name_host(NameKind::NewFolder, st);
    auto ui = start(host);
    ui->key_press(GLFW_KEY_BACKSPACE);  // the opened field has its text selected
    ui->tick();
    EXPECT_EQ(st.name, "");
    ui->key_press(GLFW_KEY_ESCAPE);
    // Two frames, so that a close or a restored text that takes effect one frame after the key
    // would still be seen.
    ui->ticks(2);
    EXPECT_TRUE(host.open) << "Escape does not close the dialog";
    EXPECT_EQ(st.name, "") << "nor does it bring the text back";
    click(*ui, "button:Create");
    ASSERT_EQ(host.results.size(), 1u);
    // std::get throws if the action is of another kind, which fails the test.
    EXPECT_EQ(std::get<action::NewFolder>(host.results[0]).name, "");
    EXPECT_FALSE(host.open);
}

TEST_F(DialogTest, FocusComesBackAfterAClickOutsideTheField) {
    NameState st{"New folder"};
    DialogHost host = name_host(NameKind::NewFolder, st);
    auto ui = start(host);
    const ui::ProbeItem* header = item("dialog_header:New folder");
    ASSERT_NE(header, nullptr);
    // Relative to the header's top left corner, so the click follows the window wherever centring
    // puts it.
    ui->click(ImVec2(header->rect.x + 40.0f, header->rect.y + 4.0f));  // on the title
    // Gives the field time to take the keyboard back after the click has taken it away.
    ui->ticks(2);
    ASSERT_TRUE(host.open);
    EXPECT_TRUE(item("text_field:name")->cursor.value_or(false));
    ui->type_text("X");
    ui->tick();
    // Looks for the letter anywhere, since the caret's place or the selection after refocusing
    // isn't fixed here: the X may replace the old name or be inserted in it. The action is then
    // compared with st.name, whatever that became.
    EXPECT_NE(st.name.find('X'), std::string::npos) << st.name;
    ui->key_press(GLFW_KEY_ENTER);
    ui->tick();
    ASSERT_EQ(host.results.size(), 1u);
    EXPECT_EQ(std::get<action::NewFolder>(host.results[0]).name, st.name);
}

// ------------------------------------------------------------------ delete confirmation

TEST_F(DialogTest, DeleteDialogTextsForOneAndManyItems) {
    struct Case {
        bool permanent;
        std::uint8_t lang;
        std::vector<fs::path> paths;
        const char* title;
        const char* sentence;
        const char* irreversible;  // nullptr: no such line
        const char* confirm;
        const char* cancel;
    };
    const std::vector<fs::path> one{"/home/u/report.pdf"};
    // The third path holds the byte 0xFF, which is not valid in UTF-8. The list must show it as
    // U+FFFD (bytes EF BF BD) while the other paths appear as they are.
    const std::vector<fs::path> three{"/home/u/a.txt", "/home/u/b", "/home/u/c\xFF.txt"};
    const Case cases[] = {
        {false, 1, one, "Move to recycle bin", "Confirm deletion of 1 item(s):", nullptr, "Recycle bin", "Cancel"},
        {true, 1, three, "Permanent deletion", "Confirm deletion of 3 item(s):", "This action is irreversible.",
         "Delete", "Cancel"},
        {false, 0, three, "Mettre a la corbeille", "Confirmer la suppression de 3 element(s) :", nullptr, "Corbeille",
         "Annuler"},
        {true, 0, one, "Suppression definitive",
         "Confirmer la suppression de 1 element(s) :", "Cette action est irreversible.", "Supprimer", "Annuler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ui_language_flag = c.lang;
        DialogHost host;
        // Captures by reference; the host lives within one turn of the loop, so c outlives it.
        host.body = [&](bool& close, std::optional<DialogAction>& result) {
            delete_confirm_dialog(c.title, close, c.permanent, c.paths, result, PaneSide::Left);
        };
        auto ui = start(host);
        const ui::ProbeItem* header = item(fmt::format("dialog_header:{}", c.title));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->icon, "trash-2");
        EXPECT_EQ(header->tint, kDark[ui::kSlotDanger]);
        EXPECT_GE(header->rect.z, 380.0f);
        EXPECT_EQ(text_of("count"), c.sentence);
        // The warning belongs to permanent deletion only; for the recycle bin the line must be
        // absent, not just empty.
        if (c.irreversible != nullptr) {
            EXPECT_EQ(text_of("irreversible"), c.irreversible);
            EXPECT_EQ(item("irreversible")->color, kDark[ui::kSlotDanger]);
        } else {
            EXPECT_EQ(maybe("irreversible"), nullptr);
        }
        // One probe item per listed path, compared by index below, so the display order must be
        // that of the input.
        const auto lines = ui::probe_last_frame().find_all_prefix("delete_list/path");
        ASSERT_EQ(lines.size(), c.paths.size());
        // Index 2 exists only in the three-path cases, and there it is the path with the invalid
        // byte.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i]->text, i == 2 ? std::string("/home/u/c\xEF\xBF\xBD.txt") : c.paths[i].string());
        const ui::ProbeItem* confirm = item(fmt::format("button:{}", c.confirm));
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->icon, "trash-2");
        // A literal colour, not a palette slot, unlike the other button colours checked in this
        // test.
        EXPECT_EQ(confirm->color, ui::Rgba::rgb(255, 243, 241));
        EXPECT_EQ(item(fmt::format("button:{}", c.cancel))->color, kDark[ui::kSlotText]);
        EXPECT_LT(item(fmt::format("button:{}", c.cancel))->rect.x, confirm->rect.x);
    }
}

TEST_F(DialogTest, DeleteConfirmationHandsOverThePathsAndCancelNothing) {
    // Deliberately not in alphabetical order: the comparison below fails if the dialog sorts the
    // paths.
    const std::vector<fs::path> paths{"/t/z.txt", "/t/a.txt"};
    for (bool permanent : {false, true}) {
        DialogHost host;
        host.body = [&](bool& close, std::optional<DialogAction>& result) {
            delete_confirm_dialog("Title", close, permanent, paths, result, PaneSide::Right);
        };
        auto ui = start(host);
        // The confirming label follows the permanent flag, so clicking by label also checks that
        // the right variant was drawn.
        click(*ui, permanent ? "button:Delete" : "button:Recycle bin");
        EXPECT_FALSE(host.open);
        ASSERT_EQ(host.results.size(), 1u);
        const auto& d = std::get<action::Delete>(host.results[0]);
        EXPECT_EQ(d.paths, paths);
        EXPECT_EQ(d.side, PaneSide::Right);
        EXPECT_EQ(d.permanent, permanent);
    }
    for (const char* way : {"button:Cancel", "dialog_header:Title/close"}) {
        DialogHost host;
        host.body = [&](bool& close, std::optional<DialogAction>& result) {
            delete_confirm_dialog("Title", close, true, paths, result, PaneSide::Left);
        };
        auto ui = start(host);
        // Enter confirms in the name dialogs; here it must not, so that a stray key can't start a
        // deletion.
        ui->key_press(GLFW_KEY_ENTER);  // the dialog binds no key
        ui->tick();
        EXPECT_TRUE(host.open);
        click(*ui, way);
        EXPECT_FALSE(host.open) << way;
        EXPECT_TRUE(host.results.empty()) << way;
    }
}

// The visible list is capped and scrolls, but the action must still carry all the paths, including
// those scrolled out of view.
TEST_F(DialogTest, LongDeleteListScrollsAndKeepsTheButtonsOnScreen) {
    std::vector<fs::path> paths;
    // The names run from item_000.bin to item_199.bin; nothing has to exist on disk.
    for (int i = 0; i < 200; ++i) paths.emplace_back(fmt::format("/data/item_{:03}.bin", i));
    DialogHost host;
    host.body = [&](bool& close, std::optional<DialogAction>& result) {
        delete_confirm_dialog("Move to recycle bin", close, false, paths, result, PaneSide::Left);
    };
    auto ui = start(host);
    const ui::ProbeItem* count = item("count");
    const ui::ProbeItem* confirm = item("button:Recycle bin");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(confirm, nullptr);
    // Below the sentence: at most 160 points of list, then the footer.
    EXPECT_LT(confirm->rect.y - (count->rect.y + count->rect.w), 160.0f + 40.0f);
    // Bottom edge of the button: with 200 uncapped lines the footer would be pushed far below this
    // bound.
    EXPECT_LT(confirm->rect.y + confirm->rect.w, 880.0f);
    click(*ui, "button:Recycle bin");
    ASSERT_EQ(host.results.size(), 1u);
    // Counts what was handed over, not what was displayed.
    EXPECT_EQ(std::get<action::Delete>(host.results[0]).paths.size(), 200u);
}

// ------------------------------------------------------------------ properties

TEST_F(DialogTest, PropertiesFigures) {
    struct Case {
        std::uint8_t lang;
        std::vector<fs::path> paths;
        // Files and folders among the selected items, and the bytes of the files selected
        // directly.
        std::uint64_t files, folders, size;
        const char* what;
        const char* files_text;
        const char* folders_text;
        const char* size_text;
        const char* note;  // nullptr: none
    };
    // Sizes step by 1024: 1536 / 1024 gives "1.50 kB", 3u << 20 is 3 * 1024 * 1024 and gives "3
    // MB" without decimals, and 10 stays "10 B". One path is shown as itself, several as a count.
    // The note appears in the cases with at least one folder, since only then is something left
    // out of the size.
    const Case cases[] = {
        {1,
         {"/home/u/file.bin"},
         1,
         0,
         1536,
         "/home/u/file.bin",
         "Files: 1",
         "Folders: 0",
         "Size (direct files): 1.50 kB",
         nullptr},
        {1,
         {"/home/u/folder"},
         0,
         1,
         0,
         "/home/u/folder",
         "Files: 0",
         "Folders: 1",
         "Size (direct files): 0 B",
         "Subfolder sizes are not included."},
        {1,
         {"/a", "/b", "/c"},
         2,
         1,
         3u << 20,
         "3 items selected",
         "Files: 2",
         "Folders: 1",
         "Size (direct files): 3 MB",
         "Subfolder sizes are not included."},
        {0,
         {"/a", "/b"},
         2,
         0,
         10,
         "2 elements selectionnes",
         "Fichiers : 2",
         "Dossiers : 0",
         "Taille (fichiers directs) : 10 B",
         nullptr},
        {0,
         {"/d"},
         0,
         1,
         0,
         "/d",
         "Fichiers : 0",
         "Dossiers : 1",
         "Taille (fichiers directs) : 0 B",
         "La taille des sous-dossiers n'est pas incluse."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_language_flag = c.lang;
        DialogHost host;
        // The action slot is unnamed because this dialog has nothing to hand over; closing is its
        // only outcome.
        host.body = [&](bool& close, std::optional<DialogAction>&) {
            properties_window(close, c.paths, c.files, c.folders, c.size);
        };
        auto ui = start(host);
        const char* title = c.lang == 1 ? "Properties" : "Proprietes";
        const ui::ProbeItem* header = item(fmt::format("dialog_header:{}", title));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->icon, "info");
        EXPECT_EQ(header->tint, kDark[ui::kSlotAccent]);
        EXPECT_GE(header->rect.z, 360.0f);
        EXPECT_EQ(text_of("what"), c.what);
        // The line is checked for its font too, which applies both to a path and to the "3 items
        // selected" form.
        EXPECT_EQ(item("what")->font, "monospace");
        EXPECT_EQ(text_of("files"), c.files_text);
        EXPECT_EQ(text_of("folders"), c.folders_text);
        EXPECT_EQ(text_of("size"), c.size_text);
        if (c.note != nullptr) {
            EXPECT_EQ(text_of("note"), c.note);
            EXPECT_EQ(item("note")->color, weak_text());
        } else EXPECT_EQ(maybe("note"), nullptr);
        const char* close_text = c.lang == 1 ? "Close" : "Fermer";
        const ui::ProbeItem* close = item(fmt::format("button:{}", close_text));
        ASSERT_NE(close, nullptr);
        // Close is the sole button, so it takes the accent text colour that the other dialogs give
        // to their confirming button.
        EXPECT_EQ(close->color, kDark[ui::kSlotOnAccent]);
        click(*ui, fmt::format("button:{}", close_text));
        EXPECT_FALSE(host.open);
        EXPECT_TRUE(host.results.empty());
    }
}

// The second way to close, through the header, separate from the footer button clicked in
// PropertiesFigures.
TEST_F(DialogTest, PropertiesHeaderCloseButtonCloses) {
    DialogHost host;
    const std::vector<fs::path> paths{"/x"};
    host.body = [&](bool& close, std::optional<DialogAction>&) { properties_window(close, paths, 1, 0, 5); };
    auto ui = start(host);
    click(*ui, "dialog_header:Properties/close");
    EXPECT_FALSE(host.open);
}

// ------------------------------------------------------------------ alert OK row

TEST_F(DialogTest, AlertOkRowColoursAndClick) {
    for (Theme theme : {Theme::Dark, Theme::Light}) {
        for (std::uint8_t lang : {std::uint8_t{0}, std::uint8_t{1}}) {
            ui_language_flag = lang;
            // alert_ok_row takes its palette as an argument, so it must be the one matching the
            // theme passed to start.
            const ui::ThemePalette& pal = theme == Theme::Dark ? kDark : kLight;
            DialogHost host;
            host.body = [&](bool& close, std::optional<DialogAction>&) {
                // The window fits itself to its content; this line makes it wide enough for the
                // right end of the row to be clearly apart from its middle.
                ImGui::TextUnformatted("A message long enough to give the row some width");
                alert_ok_row(pal, close);
            };
            auto ui = start(host, theme);
            const ui::ProbeItem* ok = item("button:OK");
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text, "OK");
            EXPECT_EQ(ok->color, pal[ui::kSlotOnAccent]);
            EXPECT_GE(ok->rect.w, 26.0f);
            // At the right end of the row.
            const float right = ImGui::GetMainViewport()->Size.x;  // display width, for a bound
            // The window is centred on the display, so a button starting beyond half the display
            // width lies in the right half of the window.
            EXPECT_GT(ok->rect.x, right * 0.5f);
            // Both keys are queued before one frame; unlike the name dialogs, the alert must not
            // react to Enter.
            ui->key_press(GLFW_KEY_ENTER);
            ui->key_press(GLFW_KEY_ESCAPE);
            ui->tick();
            EXPECT_TRUE(host.open) << "keys leave the alert open";
            click(*ui, "button:OK");
            EXPECT_FALSE(host.open);
            EXPECT_TRUE(host.results.empty());
        }
    }
    // The checks above compare with palette entries, so they would still pass if the palette
    // itself changed. These literals pin the accent and the text colour on it for both themes.
    EXPECT_EQ(kLight[ui::kSlotAccent], ui::Rgba::rgb(0x1E, 0x3A, 0x8A));
    EXPECT_EQ(kLight[ui::kSlotOnAccent], ui::Rgba::rgb(0xFD, 0xFC, 0xFA));
    EXPECT_EQ(kDark[ui::kSlotAccent], ui::Rgba::rgb(0x5B, 0x84, 0xE8));
    EXPECT_EQ(kDark[ui::kSlotOnAccent], ui::Rgba::rgb(0x0C, 0x0E, 0x14));
}

}  // namespace
}  // namespace tf::dialogs_test
