// The command palette: its rows and texts, filtering and highlighting, selection clamping
// and the arrows, Enter and click running the chosen row after closing, Escape closing
// first, and the commands it runs.
#include <fmt/format.h>

#include "app/sessions.h"
#include "pane/selection.h"
#include "pane/tab.h"
#include "support/keys_support.h"
#include "ui/fake_textures.h"
#include "ui/fonts.h"
#include "ui/probe_click.h"
#include "ui/ui_probe.h"

namespace tf::keys_test {
namespace {

// Checks the command palette by two routes: the plain functions that build, filter, highlight and
// run its rows are called directly on an App, and its window is drawn frame by frame with
// simulated keys and read back through the UI probe. Both routes share the App's state:
// palette_query, which holds a value while the palette is open, and palette_selected, the row that
// Enter runs. A window test changes that state or queues input, ticks so that a frame takes it in,
// then looks at the App and at the last recorded frame.
std::vector<std::string> labels(const std::vector<PaletteItem>& items) {
    std::vector<std::string> out;
    for (const auto& it : items) out.push_back(it.label);
    return out;
}

const PaletteItem* find_label(const std::vector<PaletteItem>& items, std::string_view label) {
    for (const auto& it : items)
        if (it.label == label) return &it;
    return nullptr;
}

// Matches `part` anywhere in the probe name and keeps the frame's order, so callers can compare
// whole sequences. An item without text still appears, as its name followed by a bare "=".
std::vector<std::string> probe_names_with(std::string_view part) {
    std::vector<std::string> out;
    for (const auto& it : ui::probe_last_frame().items)
        if (it.name.find(part) != std::string::npos) out.push_back(it.name + "=" + it.text.value_or(""));
    return out;
}

// Gives each test a fresh World with the frame driver attached to it. The probe is global, so it
// is switched on before a test's first tick and off again at the end.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::probe_enable(true);
        ui::probe_reset();
        frames.use(w);
    }
    void TearDown() override {
        // Detaches the driver while the World is still alive; the members are destroyed only after
        // TearDown.
        frames.world = nullptr;
        ui::probe_enable(false);
    }
    App& app() { return *w.app; }

    World w;
    ui::test::FakeTextureFactory textures;
    KeyFrames frames;
};

TEST_F(PaletteTest, CommandRowsInTableOrderWithTheirTexts) {
    const auto items = palette_items(app());
    // Fatal on purpose: the checks below take begin() + 29 and index up to row 28, which would run
    // past the end of a shorter list. It is a lower bound because place rows follow the commands.
    ASSERT_GE(items.size(), 29u);
    const std::vector<std::string> expected = {"New folder",
                                               "New file",
                                               "Rename",
                                               "Batch rename",
                                               "Delete (recycle bin)",
                                               "Delete permanently",
                                               "Copy to the other pane",
                                               "Move to the other pane",
                                               "Paste",
                                               "Refresh",
                                               "Show/hide hidden files",
                                               "Show/hide the sidebar",
                                               "Quick preview",
                                               "Edit",
                                               "New tab",
                                               "Close tab",
                                               "Search by name/content",
                                               "Compress selection to zip",
                                               "Compare and sync the panes",
                                               "Undo the last operation",
                                               "Operations journal",
                                               "Analyze disk usage",
                                               "FTP/SFTP/WebDAV connection",
                                               "Help - Keyboard shortcuts",
                                               "Save layout (active session)",
                                               "Pin/unpin the active tab",
                                               "Zoom in",
                                               "Zoom out",
                                               "Actual size"};
    const std::vector<std::string> all = labels(items);
    // Only the first 29 labels are compared, since what follows depends on the folders, drives and
    // tabs of the World.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 29), expected);
    for (std::size_t i = 0; i < 29; ++i) EXPECT_EQ(items[i].section, 0) << i;
    EXPECT_EQ(items[0].detail, std::optional<std::string>("F7"));
    EXPECT_EQ(items[0].icon.name(), "folder-plus");
    // A command without a shortcut has no detail at all, rather than an empty one.
    EXPECT_FALSE(items[1].detail.has_value());
    EXPECT_EQ(items[5].detail, std::optional<std::string>("Shift+Del"));
    // The bytes E2 88 92 are U+2212, the minus sign, so an ASCII hyphen in the shortcut text would
    // not compare equal.
    EXPECT_EQ(items[27].detail, std::optional<std::string>("Ctrl \xE2\x88\x92"));
    EXPECT_EQ(items[28].icon.name(), "undo-2");

    // 0 selects the French texts. The flag is global, so it goes back to 1 right after the call;
    // the rows keep the texts they were built with, which is why they can be checked afterwards.
    ui_language_flag = 0;
    const auto fr = palette_items(app());
    ui_language_flag = 1;
    EXPECT_EQ(fr[4].label, "Supprimer (corbeille)");
    EXPECT_EQ(fr[4].detail, std::optional<std::string>("Suppr"));
    EXPECT_EQ(fr[18].detail, std::optional<std::string>("Ctrl+Maj+S"));
    EXPECT_EQ(fr[24].label, "Enregistrer la disposition (session active)");
}

// The place rows start at index 29 and come in a fixed order of groups: here favorites at 29 and
// 30, drives at 31 and 32, open tabs from 33 to 35 and the recent folder at 36. Inserting a
// command or a place shifts the indices used below.
TEST_F(PaletteTest, PlacesFavoritesDrivesTabsAndRecentFolders) {
    app().config.favorites = {w.left.string(), (w.left / "alpha").string()};
    // The last field separates the two drives: false gives the hard-drive icon, true the globe.
    // The label is the drive's name, two spaces and its path, as in "root  /".
    app().drives = {Drive{"/", "root", 0, 0, false}, Drive{"/mnt/share", "srv:/export", 0, 0, true}};
    // Puts two tabs on the same folder, so two rows read exactly alike and only their actions can
    // tell them apart.
    duplicate_active_tab(w.rp(), false);
    tab_navigate_to(w.lt(), w.left / "beta", false);  // left/ becomes a recent folder
    const auto items = palette_items(app());
    std::vector<std::tuple<std::string, std::string, std::string>> places;
    for (std::size_t i = 29; i < items.size(); ++i) {
        EXPECT_EQ(items[i].section, 1);
        places.emplace_back(items[i].label, items[i].detail.value_or(""), std::string(items[i].icon.name()));
    }
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"left", "favorite", "house"},           {"alpha", "favorite", "folder"},
        {"root  /", "drive", "hard-drive"},      {"srv:/export  /mnt/share", "drive", "globe"},
        {"beta", "open tab (L)", "app-window"},  {"right", "open tab (R)", "app-window"},
        {"right", "open tab (R)", "app-window"}, {"left", "recent", "clock"},
    };
    // "left" is expected twice, as a favorite and as a recent folder: a folder listed in one group
    // is not dropped from another.
    EXPECT_EQ(places, expected);
    EXPECT_EQ(items[29].action, (PaletteAction{PaletteCommand::GoTo, w.left}));
    // Row 35 is 29 + 6: after two favorites, two drives and one left tab, row 34 is the right
    // pane's first tab and 35 its duplicate, hence tab index 1.
    EXPECT_EQ(items[35].action.command, PaletteCommand::SwitchTab);
    EXPECT_EQ(items[35].action.side, PaneSide::Right);
    EXPECT_EQ(items[35].action.tab_index, 1u);

    ui_language_flag = 0;
    const auto fr = palette_items(app());
    ui_language_flag = 1;
    // One row of each group is enough for the French details; 33 and 34 cover both panes, marked G
    // and D where English has L and R.
    EXPECT_EQ(fr[29].detail, std::optional<std::string>("favori"));
    EXPECT_EQ(fr[31].detail, std::optional<std::string>("disque"));
    EXPECT_EQ(fr[33].detail, std::optional<std::string>("onglet ouvert (G)"));
    EXPECT_EQ(fr[34].detail, std::optional<std::string>("onglet ouvert (D)"));
    EXPECT_EQ(fr[36].detail, std::optional<std::string>("recent"));
}

TEST_F(PaletteTest, FilterIsTrimmedCaseInsensitiveAndIgnoresDetails) {
    EXPECT_EQ(palette_match_query("  COPY  "), "copy");
    EXPECT_EQ(palette_match_query("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // full lower-casing
    // palette_filter is given a query already put through palette_match_query, which does the
    // trimming and lower-casing; the labels keep their own case in the result.
    const auto copy = palette_filter(palette_items(app()), palette_match_query("  COPY "));
    EXPECT_EQ(labels(copy), std::vector<std::string>{"Copy to the other pane"});
    // The pair is a begin and an end in bytes of the original label, not a begin and a length. In
    // the accented word below, R takes one byte and the next letter two, so "sum" runs from 3 to
    // 6.
    EXPECT_EQ(palette_highlight("Copy to the other pane", "copy"), (std::pair<std::size_t, std::size_t>{0, 4}));

    // The favorite's label itself contains the query. Were details searched as well, a command row
    // showing that key would be kept beside it.
    app().config.favorites = {(w.root / "F5 archive").string()};
    const auto f5 = palette_filter(palette_items(app()), "f5");
    EXPECT_EQ(labels(f5), std::vector<std::string>{"F5 archive"});

    // Highlights cut at the label's characters, also after a letter whose lower case is longer.
    EXPECT_EQ(palette_highlight("R\xC3\xA9sum\xC3\xA9", "sum"), (std::pair<std::size_t, std::size_t>{3, 6}));
    // U+0130 lowers to i and a combining dot: a match from the dot on starts inside it.
    EXPECT_EQ(palette_highlight("\xC4\xB0stanbul", "stan"), (std::pair<std::size_t, std::size_t>{2, 6}));
    // The two-byte first letter lowers to three bytes, so offsets in the lowered text must be
    // mapped back: "stan" starts at 3 there but at 2 in the label. This match starts at lowered
    // byte 1, within the first letter, and no label offset corresponds to it, so there is no
    // highlight.
    EXPECT_EQ(palette_highlight("\xC4\xB0stanbul", "\xCC\x87stan"), std::nullopt);
    EXPECT_EQ(palette_highlight("Paste", "zz"), std::nullopt);
}

// The palette's sizes are in the first atlas: opening it builds nothing, so it shows at
// once. A name typed into its field in a script the program's faces lack is looked at: the
// frame that drew the box is not to be shown, and the next build draws it.
TEST_F(PaletteTest, OpeningBuildsNoFontsAndTypedCharactersJoinTheNextBuild) {
    fonts_reset();  // no character looked up before
    // Lets the first frames do their font building before the count is taken, so that a later
    // build can only come from the palette.
    frames.tick();
    frames.tick();
    const int builds = frames.ui.atlas_builds();
    open_command_palette(app());
    for (int i = 0; i < 3; ++i) {
        frames.tick();
        EXPECT_FALSE(frames.ui.fonts_rebuilt_last_tick()) << i;
        EXPECT_FALSE(fonts_frame_incomplete()) << i;
    }
    // Proves that the palette was really drawn; otherwise an unchanged build count would say
    // nothing.
    ASSERT_NE(ui::probe_last_frame().find("command_palette/header/result_count"), nullptr);
    EXPECT_EQ(frames.ui.atlas_builds(), builds);

    const char32_t wen = 0x6587;  // a Japanese character for "text"
    // Precondition: the glyph must be missing from the current face. The lookup without fallback
    // returns null then, where the ordinary one would hand back the replacement glyph.
    ASSERT_EQ(font_for(TextStyle::Body)->FindGlyphNoFallback(wen), nullptr);
    frames.ui.type_chars(std::u32string(1, wen));
    frames.tick();
    EXPECT_EQ(app().palette_query, std::optional<std::string>("\xE6\x96\x87"));
    // The query takes the character at once, but the frame that draws it has no glyph yet and is
    // marked incomplete. The build happens in the following tick.
    EXPECT_TRUE(fonts_frame_incomplete());
    frames.tick();
    EXPECT_TRUE(frames.ui.fonts_rebuilt_last_tick());
    EXPECT_FALSE(fonts_frame_incomplete());
    EXPECT_NE(font_for(TextStyle::Body)->FindGlyphNoFallback(wen), nullptr)
        << "no system face draws U+6587 (fonts-droid-fallback)";
    // One build must settle it: a character that stayed wanted after being added would rebuild the
    // fonts frame after frame.
    frames.tick();
    EXPECT_FALSE(frames.ui.fonts_rebuilt_last_tick());
    // Forgets the character looked up here, so that the font state does not carry over into later
    // tests.
    fonts_reset();
}

TEST_F(PaletteTest, WindowListsSectionsRowsAndCount) {
    app().config.favorites = {w.left.string()};
    open_command_palette(app());
    frames.tick();
    frames.tick();
    const auto& frame = ui::probe_last_frame();
    const auto rows = frame.find_all_prefix("command_palette/results/palette_row:");
    std::size_t top_rows = 0;
    // The prefix also finds the parts drawn inside a row, such as "palette_row:0/label_match".
    // Only names with no further slash after the prefix are rows, so a part is not counted as one.
    for (const auto* r : rows)
        if (r->name.find('/', std::string("command_palette/results/palette_row:").size()) == std::string::npos)
            ++top_rows;
    EXPECT_EQ(top_rows, palette_items(app()).size());
    const auto headings = probe_names_with("section_heading");
    // The probe adds "#2" to the second item of the same name in a frame, so the suffix shows the
    // order in which the headings were drawn.
    EXPECT_EQ(headings, (std::vector<std::string>{"command_palette/results/section_heading=Commands",
                                                  "command_palette/results/section_heading#2=Go to"}));
    ASSERT_NE(ui::test::probe_item("command_palette/header/result_count"), nullptr);
    EXPECT_EQ(ui::test::probe_item("command_palette/header/result_count")->text,
              fmt::format("{} result(s)", palette_items(app()).size()));
    const ui::ProbeItem* first = frame.find("command_palette/results/palette_row:0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->selected, std::optional<bool>(true));
    EXPECT_EQ(first->icon, std::optional<std::string>("folder-plus"));

    // Only places left: the one heading is "Go to"; the matched part is drawn apart.
    frames.ui.type_text("left");
    frames.tick();
    frames.tick();
    EXPECT_EQ(app().palette_query, std::optional<std::string>("left"));
    EXPECT_EQ(probe_names_with("section_heading"),
              std::vector<std::string>{"command_palette/results/section_heading=Go to"});
    EXPECT_NE(ui::probe_last_frame().find("palette_row:0/label_match"), nullptr);
    EXPECT_EQ(ui::probe_last_frame().find("palette_row:0/label_match")->text, std::optional<std::string>("left"));

    // Typing appends to the field, so the query is now "leftzzz", which no label contains. The
    // count must still be shown, as zero.
    frames.ui.type_text("zzz");
    frames.tick();
    frames.tick();
    EXPECT_NE(ui::probe_last_frame().find("command_palette/results/no_results"), nullptr);
    EXPECT_EQ(ui::probe_last_frame().find("command_palette/header/result_count")->text,
              std::optional<std::string>("0 result(s)"));
}

TEST_F(PaletteTest, TypingRightAfterOpeningReachesTheQuery) {
    // The field takes the keyboard a frame or two after opening; nothing typed is lost
    // then, and nothing is taken twice once it has the keyboard.
    for (int frames_before = 0; frames_before < 4; ++frames_before) {
        SCOPED_TRACE(frames_before);
        open_command_palette(app());
        for (int i = 0; i < frames_before; ++i) frames.tick();
        frames.ui.type_text("ab");
        frames.tick();
        frames.ui.type_text("c");
        frames.tick();
        frames.tick();
        EXPECT_EQ(app().palette_query, std::optional<std::string>("abc"));
        // Dropping the query closes the palette. The tick after it draws a frame without the
        // palette, so the next round starts from a real opening.
        app().palette_query.reset();
        frames.tick();
    }
}

TEST_F(PaletteTest, SelectionIsClampedAndMovedByTheArrows) {
    open_command_palette(app());
    frames.tick();
    frames.ui.type_text("zoom");  // Zoom in, Zoom out: two rows
    frames.tick();
    // Sets a row beyond the two that match; the next frame has to bring it back to 1.
    app().palette_selected = 5;
    frames.tick();
    ASSERT_EQ(app().palette_query, std::optional<std::string>("zoom"));
    EXPECT_EQ(app().palette_selected, 1u);  // clamped to the last row
    frames.frame_with({{GLFW_KEY_DOWN}});
    EXPECT_EQ(app().palette_selected, 1u);  // Down on the last row stays
    frames.frame_with({{GLFW_KEY_UP}, {GLFW_KEY_UP}});
    EXPECT_EQ(app().palette_selected, 0u);  // several presses move one row
    frames.frame_with({{GLFW_KEY_UP, kModCtrl}});
    EXPECT_EQ(app().palette_selected, 0u);  // Up on the first row stays, modifiers or not
    frames.frame_with({{GLFW_KEY_DOWN, kModShift}});
    EXPECT_EQ(app().palette_selected, 1u);
    // The query becomes "zoom in", which leaves one row, so the selection falls from 1 to 0
    // without an arrow key.
    frames.ui.type_text(" in");  // one row left: typing only clamps
    frames.tick();
    frames.tick();
    EXPECT_EQ(app().palette_selected, 0u);
    // With no rows there is no last row to clamp to: the selection must rest at 0 and not wrap
    // below it, and Down must leave it there too.
    frames.ui.type_text("zzz");
    frames.tick();
    frames.tick();
    EXPECT_EQ(app().palette_selected, 0u);
    frames.frame_with({{GLFW_KEY_DOWN}});
    EXPECT_EQ(app().palette_selected, 0u);
}

TEST_F(PaletteTest, EnterRunsTheSelectedRowAfterClosing) {
    // Gives the left pane a second tab, so that the command has one to close and its effect shows
    // as 2 becoming 1.
    duplicate_active_tab(w.lp(), false);
    ASSERT_EQ(w.lp().tabs.size(), 2u);
    frames.frame_with({{GLFW_KEY_K, kModCtrl}});
    // An empty optional means closed and an empty string means open with nothing typed, so
    // has_value() is the test for the palette being open.
    ASSERT_TRUE(app().palette_query.has_value());
    frames.tick();
    frames.ui.type_text("close tab");
    frames.tick();
    EXPECT_EQ(app().palette_query, std::optional<std::string>("close tab"));
    frames.ui.key_press(GLFW_KEY_ENTER);
    frames.tick();
    EXPECT_FALSE(app().palette_query.has_value());
    EXPECT_EQ(w.lp().tabs.size(), 1u);
    // Reopened: empty query, first row.
    frames.frame_with({{GLFW_KEY_K, kModCtrl}});
    EXPECT_EQ(app().palette_query, std::optional<std::string>(""));
    EXPECT_EQ(app().palette_selected, 0u);
}

TEST_F(PaletteTest, ClickRunsTheRow) {
    open_command_palette(app());
    // Writes the query straight into the App instead of typing it, so the click does not depend on
    // the field having the keyboard. Row 0 is then "Show/hide the sidebar".
    app().palette_query = "sidebar";
    frames.tick();
    frames.tick();
    ASSERT_TRUE(ui::test::probe_click(frames.ui, "command_palette/results/palette_row:0"));
    EXPECT_FALSE(app().palette_query.has_value());
    EXPECT_FALSE(app().sidebar_visible);
}

TEST_F(PaletteTest, EscapeClosesFirstWithoutReachingThePanes) {
    // Gives the pane's own Escape something to clear, so a key that leaked through would show as
    // an empty selection.
    tab_select_all(w.lt());
    open_command_palette(app());
    app().palette_query = "sidebar";
    frames.tick();
    // Both keys arrive in one frame, Escape first. If Enter were still handled after the closing,
    // it would run row 0 and hide the sidebar.
    frames.frame_with({{GLFW_KEY_ESCAPE}, {GLFW_KEY_ENTER}});
    EXPECT_FALSE(app().palette_query.has_value());
    EXPECT_TRUE(app().sidebar_visible);      // nothing ran
    EXPECT_FALSE(w.lt().selection.empty());  // the pane's Escape did not run either
}

// Runs actions directly, without the window. `setup` may be null when a new World will do; `check`
// is required, as the loop calls it unconditionally.
TEST_F(PaletteTest, ActionsRun) {
    struct Run {
        const char* name;
        std::function<void(World&)> setup;
        PaletteAction action;
        std::function<void(World&)> check;
    };
    const std::vector<Run> runs = {
        {"GoTo navigates the active tab", nullptr, PaletteAction{PaletteCommand::GoTo, w.left / "alpha"},
         [](World& x) { EXPECT_EQ(x.lt().path, x.left / "alpha"); }},
        {"SwitchTab activates that pane's tab",
         [](World& x) {
             duplicate_active_tab(x.rp(), false);
             // Makes the first tab active whatever the duplication left active, so that the switch
             // to tab 1 is a visible change.
             x.rp().active = 0;
         },
         PaletteAction{PaletteCommand::SwitchTab, {}, PaneSide::Right, 1},
         [](World& x) {
             EXPECT_EQ(x.rp().active, 1u);
             EXPECT_EQ(x.app->active_side, PaneSide::Right);
         }},
        {"TogglePin", nullptr, PaletteAction{PaletteCommand::TogglePin}, [](World& x) { EXPECT_TRUE(x.lt().pinned); }},
        {"ShowJournal", nullptr, PaletteAction{PaletteCommand::ShowJournal},
         [](World& x) { EXPECT_TRUE(x.app->journal_panel_visible); }},
        {"Help replaces any open dialog", [](World& x) { x.app->dialog = dialog::About{}; },
         PaletteAction{PaletteCommand::Help},
         [](World& x) { EXPECT_TRUE(std::holds_alternative<dialog::Shortcuts>(*x.app->dialog)); }},
        {"NewFile does not edit after creation", nullptr, PaletteAction{PaletteCommand::NewFile},
         [](World& x) { EXPECT_FALSE(std::get<dialog::NewFile>(*x.app->dialog).edit_after_create); }},
        {"ToggleHidden saves", nullptr, PaletteAction{PaletteCommand::ToggleHidden},
         [](World& x) { EXPECT_EQ(x.saved_config()["show_hidden"], true); }},
        {"ZoomIn", nullptr, PaletteAction{PaletteCommand::ZoomIn},
         [](World& x) { EXPECT_FLOAT_EQ(x.app->config.scale, 1.1f); }},
        {"Undo with nothing to undo", nullptr, PaletteAction{PaletteCommand::Undo},
         [](World& x) { EXPECT_EQ(x.status(), "Nothing to undo."); }},
        {"SaveLayout without an active session", nullptr, PaletteAction{PaletteCommand::SaveLayout},
         [](World& x) {
             EXPECT_EQ(x.status(),
                       "No active session: create one (session bar, + button, or Ctrl+Shift+<digit> on a free slot).");
         }},
        {"SaveLayout on an empty active slot 3 saves Session 4",
         [](World& x) {
             // Empties all the slots while slot 3 stays the active one, so saving has to create
             // the session. Slots count from 0 and names from 1, hence "Session 4".
             x.app->config.sessions.assign(kSessionSlots, std::nullopt);
             x.app->config.active_session = 3;
         },
         PaletteAction{PaletteCommand::SaveLayout},
         [](World& x) {
             // Guards the dereference below; inside a lambda a fatal check leaves only the lambda,
             // so the loop goes on with the next run.
             ASSERT_TRUE(x.app->config.sessions[3].has_value());
             EXPECT_EQ(x.app->config.sessions[3]->name, "Session 4");
             EXPECT_EQ(x.status(), "Layout saved.");
         }},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        // A World of its own for each run keeps one action's tabs, dialogs and settings from
        // reaching the next.
        World x;
        if (r.setup) r.setup(x);
        PaletteAction a = r.action;
        // The table was filled from the fixture's World, but this run acts on `x`, so the target
        // is replaced by the same folder inside `x`. The copy is needed because the table is
        // const.
        if (a.command == PaletteCommand::GoTo) a.path = x.left / "alpha";
        run_palette_action(*x.app, a);
        r.check(x);
    }
}

}  // namespace
}  // namespace tf::keys_test
