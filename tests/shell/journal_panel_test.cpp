// The journal panel drawn headless: rows newest first, ages, badges, the Undo and Restore
// buttons and their host side (undo request, close, the flag cleared while empty).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "shell/journal_panel.h"
#include "support/journal_fixture.h"
#include "ui/edge_panels.h"
#include "ui/probe_click.h"

namespace tf::jtest {
namespace {

using ui::test::probe_click;
using ui::test::probe_item;
namespace ji = zembops::journal_info;

// Drives the journal panel one frame at a time: a test changes app, ticks, then reads the last
// probe frame. In the tests `ui.` is the inherited driver object, while `ui::` still names the
// namespace, since lookup before `::` ignores variables.
class JournalPanel : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        ui::probe_enable(true);
        // The frame body is the panel step alone, so the probe frame holds no panes or other
        // panels unless a test installs another body.
        ui.set_frame_body([this] {
            PanelRegion region = viewport_region();
            journal_panel_step(app, region);
        });
    }
    void TearDown() override {
        ui::probe_enable(false);
        JournalTest::TearDown();
    }
    // Records a finished copy directly, without running a job or needing the file x. The last
    // field is true for a job that ended without errors; false gives the row the "errors occurred"
    // badge.
    void add_copy() {
        journal_record_finished_job(app.journal,
                                    {zembops::FinishedJobRecord{ji::Copy{{left_ / "x"}, right_}, 1, {}, true}});
    }
    // Goes through the dialog's own path, so the folder is really created on disk and the entry
    // can really be undone.
    void add_folder(const std::string& name) { apply_dialog_result(app, action::NewFolder{name, PaneSide::Left}); }
    // Builds a name without the leading "journal_panel/" that full probe names carry; the lookups
    // here rely on the shorter form being found.
    std::string entry(std::uint64_t id, std::string_view what) { return fmt::format("entry:{}/{}", id, what); }
    bool drawn(std::string_view name) { return ui::probe_last_frame().find(name) != nullptr; }
    // A panel that wasn't drawn counts as height 0, so a height check fails with a plain mismatch
    // instead of a null dereference.
    float panel_height() {
        const ui::ProbeItem* panel = ui::probe_last_frame().find("panel:journal_panel");
        return panel != nullptr ? panel->rect.w : 0.0f;
    }
    ManualClock clock;
};

TEST_F(JournalPanel, TheFlagIsClearedWhileTheJournalIsEmpty) {
    app.journal_panel_visible = true;
    ui.tick();
    EXPECT_FALSE(app.journal_panel_visible);
    // A new entry doesn't bring the panel back: the flag was cleared by the empty frame and has to
    // be set again.
    add_folder("a");
    ui.tick();
    EXPECT_FALSE(drawn("journal_panel/title"));
    app.journal_panel_visible = true;
    ui.tick();
    EXPECT_TRUE(drawn("journal_panel/title"));
    EXPECT_EQ(probe_item("journal_panel/title")->text, "Operations journal");
    EXPECT_EQ(probe_item("journal_panel/session_label")->text, "current session");
}

TEST_F(JournalPanel, HeightFollowsTheEntriesUpToItsCap) {
    app.journal_panel_visible = true;
    // One entry gives 96 (see the last panel test) and three give 208, which is 56 more per row.
    for (const char* n : {"a", "b", "c"}) add_folder(n);
    ui.ticks(2);
    EXPECT_FLOAT_EQ(panel_height(), 208.0f);
    // At 56 per row five entries would need 320, so the expected 308 is the cap and not the
    // natural height.
    for (const char* n : {"d", "e"}) add_folder(n);
    ui.ticks(2);
    EXPECT_FLOAT_EQ(panel_height(), 308.0f);
}

TEST_F(JournalPanel, RowsNewestFirstWithTheirBadgesAndTheHighlightedUndo) {
    write(left_ / "t", "T");
    add_folder("made");  // 1: undoable, older
    add_copy();          // 2: nothing to undo
    // One call with two records yields two entries, 3 and 4, in the order given. The first is a
    // permanent delete, the second a move that ended with errors.
    journal_record_finished_job(app.journal,
                                {zembops::FinishedJobRecord{ji::Delete{true, {left_ / "t"}}, 1, {}, true},
                                 zembops::FinishedJobRecord{ji::Move{{left_ / "m"}, right_, {}}, 1, {}, false}});
    add_folder("newest");  // 5: undoable, newest
    app.journal.entries[0].undone = false;
    app.journal_panel_visible = true;
    ui.ticks(2);
    // The prefix matches every item of every row; keeping only the labels leaves one name per row,
    // in the order the probe lists them.
    const auto labels = ui::probe_last_frame().find_all_prefix("journal_panel/entry:");
    std::vector<std::string> order;
    for (const auto* it : labels)
        if (it->name.ends_with("/label")) order.push_back(it->name);
    EXPECT_EQ(order, (std::vector<std::string>{"journal_panel/entry:5/label", "journal_panel/entry:4/label",
                                               "journal_panel/entry:3/label", "journal_panel/entry:2/label",
                                               "journal_panel/entry:1/label"}));
    // The argument true selects the dark palette.
    const auto p = ui::theme_palette(true);
    EXPECT_EQ(probe_item(entry(2, "badge:nothing to undo"))->color, p[ui::kSlotWeak]);
    EXPECT_EQ(probe_item(entry(3, "badge:irreversible"))->color, p[ui::kSlotDanger]);
    EXPECT_EQ(probe_item(entry(4, "badge:errors occurred"))->color, p[ui::kSlotDanger]);
    // The newest open entry is undoable: its row has the main button with the icon.
    const ui::ProbeItem* main = probe_item(entry(5, "button:Undo"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->icon, "undo-2");
    EXPECT_EQ(main->color, p[ui::kSlotOnAccent]);
    EXPECT_EQ(probe_item(entry(5, "age"))->color, p[ui::kSlotAccent]);
    const ui::ProbeItem* small = probe_item(entry(1, "button:Undo"));
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(small->icon.has_value());
    EXPECT_EQ(small->color, p[ui::kSlotText]);
    EXPECT_EQ(probe_item(entry(1, "age"))->color, p[ui::kSlotWeak]);
    // The icon keeps the accent tint although the badge on the same row uses the danger colour;
    // the weak tint is for undone entries.
    EXPECT_EQ(probe_item(entry(3, "icon:shield-x"))->tint, p[ui::kSlotAccent]);
    EXPECT_EQ(probe_item(entry(5, "description"))->text, (left_ / "newest").string());
}

TEST_F(JournalPanel, ACopyNewestHighlightsNothing) {
    add_folder("a");
    // The copy becomes entry 2, the newest open one, and it can't be undone. The highlight doesn't
    // pass down to entry 1, which keeps a working but plain Undo button without an icon.
    add_copy();
    app.journal_panel_visible = true;
    ui.ticks(2);
    const ui::ProbeItem* b = probe_item(entry(1, "button:Undo"));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->icon.has_value());
    EXPECT_EQ(probe_item(entry(1, "age"))->color, ui::theme_palette(true)[ui::kSlotWeak]);
}

TEST_F(JournalPanel, ClickingUndoUndoesTheEntryAndItsRowSaysSoNextFrame) {
    add_folder("a");
    add_folder("b");
    app.journal_panel_visible = true;
    ui.ticks(2);
    // Ids start at 1, so entry 2 is entries[1]. The undo has taken effect when the click returns,
    // but the row needs one more frame to show its badge.
    ASSERT_TRUE(probe_click(ui, entry(2, "button:Undo")));
    EXPECT_TRUE(app.journal.entries[1].undone);
    EXPECT_FALSE(fs::exists(left_ / "b"));
    ui.tick();
    EXPECT_TRUE(drawn(entry(2, "badge:undone")));
    EXPECT_EQ(probe_item(entry(2, "icon:folder-plus"))->tint, ui::theme_palette(true)[ui::kSlotWeak]);
    // The older entry is now the open one: its row is highlighted.
    EXPECT_TRUE(probe_item(entry(1, "button:Undo"))->icon.has_value());
}

TEST_F(JournalPanel, ATrashEntryOffersRestore) {
    zembops::TrashedItem item;
    item.deleted_path = left_ / "gone";
    // Delete{false} with a trashed item is the recoverable kind, so the row offers Restore;
    // Delete{true} in the row test is badged irreversible.
    journal_record_finished_job(app.journal,
                                {zembops::FinishedJobRecord{ji::Delete{false, {left_ / "gone"}}, 1, {item}, true}});
    app.journal_panel_visible = true;
    ui.ticks(2);
    EXPECT_TRUE(drawn(entry(1, "button:Restore")));
    EXPECT_TRUE(drawn(entry(1, "icon:trash-2")));
}

TEST_F(JournalPanel, TheCloseButtonHidesThePanel) {
    add_folder("a");
    app.journal_panel_visible = true;
    ui.ticks(2);
    ASSERT_TRUE(probe_click(ui, "journal_panel/close/icon_button:x"));
    EXPECT_FALSE(app.journal_panel_visible);
    // Closing only hides the panel and must leave the entries as they were.
    EXPECT_FALSE(app.journal.entries[0].undone);
}

TEST_F(JournalPanel, TheUiStepDrawsThePanel) {
    add_folder("a");
    app.journal_panel_visible = true;
    // Replaces the fixture's body with the whole UI frame, to check that the application itself
    // draws the panel when the flag is set.
    ui.set_frame_body([this] { app_ui_frame(app); });
    ui.ticks(2);
    EXPECT_TRUE(drawn("journal_panel/title"));
    EXPECT_FLOAT_EQ(panel_height(), 96.0f);
}

TEST(JournalAge, WholeSecondsMinutesHoursAndDays) {
    const Instant t0{};
    using std::chrono::seconds;
    struct Case {
        Clock::duration elapsed;
        const char* en;
        const char* fr;
    };
    // The cases sit on both sides of each unit change and show that ages are cut, not rounded:
    // 3599 s is 59 min, 86399 s is 23 h, and 259205 s is 3 d. A negative age, as after a clock
    // step backwards, is shown as 0 s.
    const std::vector<Case> cases = {{seconds(0), "0 s ago", "il y a 0 s"},
                                     {seconds(59), "59 s ago", "il y a 59 s"},
                                     {seconds(60), "1 min ago", "il y a 1 min"},
                                     {seconds(3599), "59 min ago", "il y a 59 min"},
                                     {std::chrono::minutes(61), "1 h ago", "il y a 1 h"},
                                     {seconds(86399), "23 h ago", "il y a 23 h"},
                                     {seconds(86400 * 3 + 5), "3 d ago", "il y a 3 j"},
                                     {-seconds(5), "0 s ago", "il y a 0 s"}};
    for (const auto& c : cases) {
        ui_language_flag = 1;
        // The entry's time is t0 + 10 s, so the case of minus 5 s puts the present at t0 + 5 s,
        // before the entry but still after t0.
        EXPECT_EQ(journal_age_text(t0 + seconds(10), t0 + seconds(10) + c.elapsed), c.en);
        ui_language_flag = 0;
        EXPECT_EQ(journal_age_text(t0 + seconds(10), t0 + seconds(10) + c.elapsed), c.fr);
    }
}

}  // namespace
}  // namespace tf::jtest
