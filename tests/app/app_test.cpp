// The application record: creation, start path, exit, tab sessions.
#include "app/app.h"

#include <regex>

#include <gtest/gtest.h>

#include "app/config_paths.h"
#include "app/config_read.h"
#include "app/sessions.h"
#include "config_test_env.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "support/listing_wait.h"
#include "support/name_not_text.h"
#include "support/special_files.h"
#include "support/ui_driver.h"
#include "util/lang.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Runs the application record against a small folder tree, from app_create to app_on_exit, and
// checks the panes in memory and config.json on disk. Each case starts from config(), which opens
// `a` on the left and `b` on the right, then alters what it needs. Paths, sides and sort settings
// can be read as soon as app_create returns. Rows, and the cursor and selection that depend on
// them, are read only after a pump has installed the listing.
class AppTest : public config_test::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // English texts for every case. The session key case switches the flag to 0 for the French
        // ones, so it has to be set again here.
        ui_language_flag = 1;
        fs::create_directories(root_ / "a" / "sub");
        fs::create_directories(root_ / "b");
        // Gives `a` exactly three rows, "..", "sub" and "note.txt", which the row counts and
        // cursor positions below rely on.
        config_test::write_file(root_ / "a" / "note.txt", "x");
    }
    AppConfig config() {
        AppConfig c = app_config_default();
        force_session_slots(c);
        c.left_path = (root_ / "a").string();
        c.right_path = (root_ / "b").string();
        c.hide_about_on_startup = true;  // the dialog expectations below start from an empty slot
        return c;
    }
    fs::path config_json() const { return config_dir() / "config.json"; }
    // As a fixture member it outlives the app that a case holds as a local variable.
    test::UiDriver ui;  // apply_style needs a GUI context
};

TEST_F(AppTest, PanesOpenOnConfiguredPathsWithFallbackToHome) {
    AppConfig c = config();
    // Never created, so the right pane must fall back to the home folder while the left one keeps
    // its own path.
    c.right_path = (root_ / "missing").string();
    auto app = app_create(c, false, std::nullopt);
    EXPECT_EQ(active_tab(app->panes[0]).path, root_ / "a");
    EXPECT_EQ(active_tab(app->panes[1]).path, root_ / "home");
    EXPECT_EQ(app->active_side, PaneSide::Left);
    EXPECT_FALSE(fs::exists(config_json()));  // creation writes nothing
}

TEST_F(AppTest, StartPathFileSelectsItInItsFolder) {
    auto app = app_create(config(), false, (root_ / "a" / "note.txt").string());
    // The file can be selected only once its row exists, so the listing is awaited before cursor
    // and selection are read.
    ASSERT_TRUE(test::pump_until_installed(app->panes));
    const Tab& tab = active_tab(app->panes[0]);
    EXPECT_EQ(tab.path, root_ / "a");
    // Stops the case before the next line would index past the rows.
    ASSERT_LT(tab.cursor, tab.entries.size());
    EXPECT_EQ(tab.entries[tab.cursor].name, "note.txt");
    EXPECT_TRUE(tab.selection.contains(root_ / "a" / "note.txt"));

    // A bare file name names a file of the current folder.
    fs::current_path(root_ / "a");
    // Resolved against the process's current folder, which the line above set to `a`.
    auto bare = app_create(config(), false, std::string("note.txt"));
    ASSERT_TRUE(test::pump_until_installed(bare->panes));
    // Compared with paths_equal because the system may spell the current folder differently from
    // root_, for instance with symbolic links resolved.
    EXPECT_TRUE(paths_equal(active_tab(bare->panes[0]).path, root_ / "a"));
    EXPECT_FALSE(active_tab(bare->panes[0]).selection.empty());
}

// The start never waits for a listing, however long a reload may wait elsewhere (the
// tests' budget is a minute): both panes show "Listing…" and the logic step takes the rows
// in as after a navigation, then selects the start path's file.
TEST_F(AppTest, TheStartListsOnWorkersAndTheLogicStepTakesTheRowsIn) {
    for (const bool with_file : {false, true}) {
        SCOPED_TRACE(with_file);
        auto app =
            app_create(config(), false,
                       with_file ? std::optional<std::string>((root_ / "a" / "note.txt").string()) : std::nullopt);
        for (const Pane& pane : app->panes) {
            // Checked straight after app_create, before any logic step has run: the listing is
            // still pending and the tab has no rows of its own yet.
            EXPECT_TRUE(tab_local_listing_pending(active_tab(pane)));
            EXPECT_TRUE(tab_awaits_rows(active_tab(pane)));
        }
        EXPECT_EQ(active_tab(app->panes[0]).path, root_ / "a");
        // Every turn of the pump runs app_logic_frame, the step that installs finished listings.
        // Each pane is awaited separately, since their workers may finish in either order.
        ASSERT_TRUE(test::pump_until_installed(active_tab(app->panes[0]), [&] { app_logic_frame(*app); }));
        ASSERT_TRUE(test::pump_until_installed(active_tab(app->panes[1]), [&] { app_logic_frame(*app); }));
        const Tab& tab = active_tab(app->panes[0]);
        ASSERT_EQ(tab.entries.size(), 3u);  // .., sub, note.txt
        EXPECT_EQ(tab.entries[2].name, "note.txt");
        // Row 2 is note.txt. Without a start path the cursor stays on row 0, the parent row.
        EXPECT_EQ(tab.cursor, with_file ? 2u : 0u);
        EXPECT_EQ(tab.selection.contains(root_ / "a" / "note.txt"), with_file);
    }
}

// Not under Wine: its DefineDosDeviceW answers TRUE, but the drive it defines leads nowhere
// (GetFileAttributesW and SetCurrentDirectoryW of its root fail with 3, ERROR_PATH_NOT_FOUND),
// so the folder cannot be entered through it.
TEST_F(AppTest, WindowsOnly_BareStartNameFromADeletedCurrentFolderOpensNothing) {
    ASSERT_TRUE(test::enter_gone_current_folder(root_ / "gone"));
    auto app = app_create(config(), false, std::string("note.txt"));
    // Both panes keep their configured paths: a bare name that cannot be resolved neither moves a
    // pane nor sends it home.
    EXPECT_EQ(active_tab(app->panes[0]).path, root_ / "a");
    EXPECT_EQ(active_tab(app->panes[1]).path, root_ / "b");
    EXPECT_TRUE(active_tab(app->panes[0]).selection.empty());
}

TEST_F(AppTest, AConfiguredPathHoldingNulNeverListsTheFolderItIsCutTo) {
    AppConfig c = config();
    // The explicit length of 3 keeps the NUL and what follows; built from the literal alone, the
    // string would end at the NUL and add nothing.
    c.left_path = (root_ / "a").string() + std::string("\0/b", 3);  // cut short: root_/a
    auto app = app_create(c, false, std::nullopt);
    // Without this wait the loop below could run over no rows and prove nothing.
    ASSERT_TRUE(test::pump_until_installed(app->panes));
    const Tab& tab = active_tab(app->panes[0]);
    EXPECT_EQ(tab.path, root_ / "home");  // not a folder: the usual fallback
    // note.txt exists only in `a`, so its row would show that the cut path had been listed.
    for (const auto& e : tab.entries) EXPECT_NE(e.name, "note.txt");
}

TEST_F(AppTest, StartPathFolderOpensWithoutSelection) {
    auto app = app_create(config(), false, (root_ / "a" / "sub").string());
    EXPECT_EQ(active_tab(app->panes[0]).path, root_ / "a" / "sub");
    EXPECT_TRUE(active_tab(app->panes[0]).selection.empty());
}

TEST_F(AppTest, ActiveSessionIsRestoredAtStartWithoutSaving) {
    AppConfig c = config();
    TabSession s;
    s.name = "Work";
    // The fields are path, sort column, sort order and pinned.
    s.left.tabs = {{(root_ / "b").string(), SortColumn::Size, SortOrder::Desc, true}};
    s.right.tabs = {{(root_ / "a").string(), SortColumn::Name, SortOrder::Asc, false},
                    {(root_ / "gone").string(), SortColumn::Modified, SortOrder::Asc, true}};
    // Out of range on purpose: with two tabs the last index is 1, and that is the tab expected to
    // be active after the restore.
    s.right.active = 7;
    s.active_side = PaneSide::Right;
    s.view_mode = ViewMode::Icons;
    c.sessions[4] = s;
    c.active_session = 4;
    // The session wins over left_path and right_path, and the start path is applied after it, in
    // the pane the session made active.
    auto app = app_create(c, false, (root_ / "a" / "sub").string());
    EXPECT_EQ(app->config.view_mode, ViewMode::Icons);
    EXPECT_EQ(app->active_side, PaneSide::Right);
    EXPECT_EQ(active_tab(app->panes[0]).sort_column, SortColumn::Size);
    EXPECT_TRUE(active_tab(app->panes[0]).pinned);
    ASSERT_EQ(app->panes[1].tabs.size(), 2u);
    EXPECT_EQ(app->panes[1].active, 1u);
    // The start path opens in the restored active pane; the gone folder became home first.
    EXPECT_EQ(active_tab(app->panes[1]).path, root_ / "a" / "sub");
    // The sort column of the second saved tab survives, so the start path was opened in that tab
    // and not in a new one.
    EXPECT_EQ(active_tab(app->panes[1]).sort_column, SortColumn::Modified);
    EXPECT_FALSE(fs::exists(config_json()));
}

TEST_F(AppTest, ExitStoresActiveTabPathsAndKeepsWindowSize) {
    auto app = app_create(config(), false, std::nullopt);
    app->config.window_size = {1000.0f, 700.0f};
    app->panes[0].tabs[0] = tab_new(root_ / "b", false);
    app->panes[1].tabs.push_back(tab_new(root_ / "a" / "sub", false));
    // Makes the second tab active, so the stored right path must come from it and not from the
    // first tab.
    app->panes[1].active = 1;
    app_on_exit(*app);
    // Reads the file back, so the checks cover what was written and not what is in memory.
    auto loaded = load_config();
    ASSERT_FALSE(loaded.rejected);
    EXPECT_EQ(loaded.config.left_path, path_utf8(root_ / "b"));
    EXPECT_EQ(loaded.config.right_path, path_utf8(root_ / "a" / "sub"));
    EXPECT_EQ(loaded.config.window_size[0], 1000.0f);
}

// A folder name that is no text cannot be stored: the previous path stays. Not under Wine:
// its CreateDirectoryW refuses a name holding an unpaired surrogate (2, ERROR_FILE_NOT_FOUND),
// which a Windows folder holds.
TEST_F(AppTest, WindowsOnly_ExitKeepsThePreviousPathOfAFolderWhoseNameIsNoText) {
    auto app = app_create(config(), false, std::nullopt);
    const fs::path odd = root_ / "b" / test::name_not_text();
    fs::create_directories(odd);
    app->panes[0].tabs[0] = tab_new(odd, false);
    app->panes[1].tabs[0] = tab_new(root_ / "a" / "sub", false);
    app_on_exit(*app);
    auto loaded = load_config();
    ASSERT_FALSE(loaded.rejected);
    EXPECT_EQ(loaded.config.left_path, path_utf8(root_ / "a"));
    // The right path is stored as usual: one folder that cannot be written does not hold back the
    // other.
    EXPECT_EQ(loaded.config.right_path, path_utf8(root_ / "a" / "sub"));
}

TEST_F(AppTest, SnapshotKeepsLocalTabsOnly) {
    Pane pane;
    pane.tabs.push_back(tab_new(root_ / "a", false));
    Tab remote = tab_new(root_ / "b", false);
    // The remote state alone marks the tab as remote. Its path is an existing local folder, so the
    // path could not tell it apart.
    remote.remote = RemoteTabState{};
    pane.tabs.push_back(std::move(remote));
    pane.tabs.push_back(tab_new(root_ / "b", false));
    pane.active = 1;
    PaneSnapshot snap = pane_to_snapshot(pane);
    ASSERT_EQ(snap.tabs.size(), 2u);
    EXPECT_EQ(snap.tabs[1].path, (root_ / "b").string());
    // The active tab was the remote one at index 1, which is left out. The index falls back to 0
    // and does not slide on to `b`, now at index 1.
    EXPECT_EQ(snap.active, 0u);

    Pane only_remote;
    Tab r = tab_new(root_ / "a", false);
    r.remote = RemoteTabState{};
    only_remote.tabs.push_back(std::move(r));
    PaneSnapshot home = pane_to_snapshot(only_remote);
    // With no local tab left, the snapshot still holds one: the home folder with the default
    // sorting, unpinned.
    ASSERT_EQ(home.tabs.size(), 1u);
    EXPECT_EQ(home.tabs[0], (TabSnapshot{(root_ / "home").string(), SortColumn::Name, SortOrder::Asc, false}));
}

// A restored tab is listed once, in its own column and order: the rows and the cursor of
// a tab listed that way, whether they come within the wait or later.
TEST_F(AppTest, RestoredTabsAreListedOnceInTheirOwnOrder) {
    // 500 bytes against the single byte of note.txt, so descending size puts big.txt first among
    // the files.
    config_test::write_file(root_ / "a" / "big.txt", std::string(500, 'x'));
    PaneSnapshot snap;
    snap.tabs = {TabSnapshot{(root_ / "a").string(), SortColumn::Size, SortOrder::Desc, true},
                 TabSnapshot{(root_ / "b").string(), SortColumn::Name, SortOrder::Asc, false}};
    snap.active = 1;
    // The reference tab: sorting is set before its one listing, and the restored tab must match
    // its rows, cursor and path text.
    Tab want = tab_new(root_ / "a", false);
    want.sort_column = SortColumn::Size;
    want.sort_order = SortOrder::Desc;
    tab_reload_listing(want, false);
    const auto names = [](const Tab& t) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < t.entries.size(); ++i) out.emplace_back(t.entries[i].name);
        return out;
    };
    ASSERT_EQ(names(want), (std::vector<std::string>{"..", "sub", "big.txt", "note.txt"}));
    struct Case {
        std::chrono::milliseconds budget;
        std::optional<std::uint64_t> installs;  // within the wait: the one listing's install only
    };
    // With a minute to wait, the listing arrives during the restore and the install count must be
    // exactly 1. With no time at all it arrives later, and only the outcome is compared.
    for (const Case& c :
         {Case{std::chrono::milliseconds(60000), 1u}, Case{std::chrono::milliseconds(0), std::nullopt}}) {
        SCOPED_TRACE(c.budget.count());
        // Has to be in place before pane_from_snapshot, whose wait it limits.
        test::ListingBudgetGuard guard(c.budget);
        Pane pane = pane_from_snapshot(snap, false);
        ASSERT_EQ(pane.tabs.size(), 2u);
        EXPECT_EQ(pane.active, 1u);
        for (Tab& t : pane.tabs) ASSERT_TRUE(test::pump_until_installed(t));
        const Tab& t = pane.tabs[0];
        // A tab listed first in the default order and then again in its own would show a
        // generation of 2.
        if (c.installs) EXPECT_EQ(t.listing_generation, *c.installs);
        EXPECT_TRUE(t.pinned);
        EXPECT_EQ(t.sort_column, SortColumn::Size);
        EXPECT_EQ(t.sort_order, SortOrder::Desc);
        EXPECT_EQ(names(t), names(want));
        EXPECT_EQ(t.cursor, want.cursor);
        EXPECT_EQ(t.path_text, want.path_text);
        if (c.installs) EXPECT_EQ(pane.tabs[1].listing_generation, *c.installs);
        // `b` is empty, so only the parent row is there.
        EXPECT_EQ(names(pane.tabs[1]), std::vector<std::string>{".."});
    }
}

TEST_F(AppTest, SessionKeysSaveThenRestoreWithTheirTexts) {
    auto app = app_create(config(), false, std::nullopt);
    // An empty slot is saved to and a filled one is restored from. Slots count from 0 but names
    // from 1, so slot 2 becomes "Session 3".
    session_key(*app, 2);
    ASSERT_TRUE(app->config.sessions[2]);
    EXPECT_EQ(app->config.sessions[2]->name, "Session 3");
    EXPECT_EQ(app->status_message->text, "Session saved.");
    EXPECT_EQ(app->config.active_session, 2u);
    EXPECT_TRUE(fs::exists(config_json()));

    // Moves the left pane away from the saved layout, so that the second key press has something
    // visible to bring back.
    tab_navigate_to(active_tab(app->panes[0]), root_ / "b", false);
    session_key(*app, 2);
    EXPECT_EQ(active_tab(app->panes[0]).path, root_ / "a");
    EXPECT_EQ(app->status_message->text, "Session \"Session 3\" restored.");
    ui_language_flag = 0;
    restore_session(*app, 2);
    EXPECT_EQ(app->status_message->text, "Session « Session 3 » restauree.");
}

TEST_F(AppTest, NewRenameDeleteAndTheNineSlotLimit) {
    auto app = app_create(config(), false, std::nullopt);
    for (std::size_t i = 0; i < kSessionSlots; ++i) save_session_slot(*app, i, "s");
    // Stamped with the local time as the session bar shows it.
    EXPECT_TRUE(std::regex_match(app->config.sessions[0]->saved_at, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d)")))
        << app->config.sessions[0]->saved_at;
    // Saving left its own message; cleared, so the text checked next can only come from
    // begin_new_session.
    app->status_message.reset();
    begin_new_session(*app);
    EXPECT_FALSE(app->dialog);
    EXPECT_EQ(app->status_message->text, "9 sessions maximum: delete one before creating a new one.");

    // Frees a slot in the middle. The new session must take that gap, index 4, and offer the
    // matching name "Session 5".
    delete_session(*app, 4);
    EXPECT_FALSE(app->config.sessions[4]);
    begin_new_session(*app);
    ASSERT_TRUE(app->dialog);
    const auto& d = std::get<dialog::SessionName>(*app->dialog);
    EXPECT_EQ(d.session_name, "Session 5");
    EXPECT_EQ(d.slot, 4u);
    // U+3000, the ideographic space, counts as white space too, so nothing is left after trimming
    // and the default name is used. The slot was empty and is filled by this call.
    apply_session_name(*app, " \t\u3000 ", 4, true);  // only white space
    EXPECT_EQ(app->config.sessions[4]->name, "Session 5");
    // The slot is filled by now and only its name changes, with the outer spaces trimmed.
    apply_session_name(*app, "  Photos  ", 4, false);
    EXPECT_EQ(app->config.sessions[4]->name, "Photos");

    // Deleting the active session leaves none; saving the layout then does nothing.
    delete_session(*app, 4);
    EXPECT_FALSE(app->config.active_session);
    save_active_session(*app);
    EXPECT_FALSE(app->config.sessions[4]);
    // The file equals the record without app_on_exit having run, so the session changes were
    // written as they were made.
    EXPECT_EQ(load_config().config, app->config);
}

// The saved session has an empty left tab list and a right tab without a sort order. The whole
// file is rejected, theme included, and its text must survive the save at exit.
TEST_F(AppTest, BrokenSessionRejectsTheFileAndKeepsItAside) {
    fs::create_directories(config_dir());
    const std::string broken =
        R"({"theme": "Dark", "sessions": [{"name": "x", "left": {"tabs": [], "active": 0}, "right": {"tabs": [{"path": "/", "sort_column": "Name"}], "active": 0}, "active_side": "Left", "view_mode": "List", "saved_at": ""}]})";
    config_test::write_file(config_json(), broken);
    auto loaded = load_config();
    EXPECT_TRUE(loaded.rejected);
    // The rejected flag is handed on so that the exit sets the old file aside instead of just
    // writing over it.
    auto app = app_create(loaded.config, loaded.rejected, std::nullopt);
    app_on_exit(*app);
    // Compared as a whole: the copy must hold the user's text unchanged, not a rewritten form of
    // it.
    EXPECT_EQ(config_test::read_file(config_dir() / "config.json.bad"), broken);
}

}  // namespace
}  // namespace tf
