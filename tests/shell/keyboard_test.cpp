// The shortcut dispatcher: every pane shortcut with its effect on the App, the order and
// consumption rules, the gate, type-to-filter, the session keys, the editor's keys, the
// zoom keys and the layout rule for letters and symbols.
#include <variant>

#include "app/actions/open_entry.h"
#include "app/job_dispatch.h"
#include "app/sessions.h"
#include "pane/selection.h"
#include "platform/mounts.h"
#include "support/keys_support.h"
#include "support/listing_wait.h"
#include "ui/text_field.h"

namespace tf::keys_test {
namespace {

// Short names for the modifier masks, so that a row of the tables below stays on one line. They
// are bit masks and combine with |, as in C | S for Ctrl+Shift.
constexpr int C = kModCtrl;
constexpr int S = kModShift;
constexpr int A = kModAlt;

// One table case: `setup` prepares a fresh World, `keys` and `typed` all arrive in one frame, and
// `check` looks at the result. `setup` may be null, but `check` may not, since run_rows calls it
// untested. `typed` comes last with a default, so rows without text simply leave it out.
struct Row {
    const char* name;
    std::function<void(World&)> setup;
    std::vector<Ev> keys;
    std::function<void(World&)> check;
    std::u32string typed = {};
};

// Gives null both when no dialog is open and when another kind is open, so one ASSERT_NE covers
// both. The pointer goes into the App's own dialog: it is good only while the World lives and that
// dialog is not replaced.
template <class T>
const T* dialog_as(const World& w) {
    return w.app->dialog ? std::get_if<T>(&*w.app->dialog) : nullptr;
}

// Plays each row for exactly one frame in a World of its own, so no row sees what an earlier one
// changed. Only the KeyFrames is shared. A case that needs several frames cannot be written as a
// Row and has its own loop further down.
void run_rows(const std::vector<Row>& rows) {
    KeyFrames frames;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        World w;
        // Many rows pass nullptr here; calling an empty std::function would throw
        // std::bad_function_call.
        if (r.setup) r.setup(w);
        frames.use(w);
        frames.frame_with(r.keys, r.typed);
        r.check(w);
        // The World dies at the end of this loop body while `frames` lives on, so the pointer is
        // cleared first. A failed ASSERT inside `check` leaves only that lambda, so this line is
        // still reached.
        frames.world = nullptr;
    }
}

// Expects a pane with a single tab and an `active` below 3. The index is written last, so the
// result does not depend on which tab the duplications leave active. All three tabs show the same
// folder: the rows that use this can tell tabs apart by index and count, not by path.
void three_left_tabs(World& w, std::size_t active) {
    duplicate_active_tab(w.lp(), false);
    duplicate_active_tab(w.lp(), false);
    w.lp().active = active;
}

// Tab, pane and session shortcuts. The Tab key serves four of them, told apart by modifiers alone,
// so the rows for the Ctrl chords also check that the active pane did not change.
TEST(Keyboard, TabsPanesAndSessions) {
    run_rows({
        {"Ctrl+Shift+Tab on the first tab wraps to the last, and only that",
         [](World& w) { three_left_tabs(w, 0); },
         {{GLFW_KEY_TAB, C | S}},
         [](World& w) {
             // One step back from index 0 wraps to the last of three tabs, index 2.
             EXPECT_EQ(w.lp().active, 2u);
             // Plain Tab and Shift+Tab switch panes; a dispatcher that ignored Ctrl would end on
             // the right side here.
             EXPECT_EQ(w.app->active_side, PaneSide::Left);
         }},
        {"Ctrl+Tab on the last tab wraps to the first",
         [](World& w) { three_left_tabs(w, 2); },
         {{GLFW_KEY_TAB, C}},
         [](World& w) {
             // One step on from index 2 would be 3, which is past the end, so it wraps to 0.
             EXPECT_EQ(w.lp().active, 0u);
             EXPECT_EQ(w.app->active_side, PaneSide::Left);
         }},
        {"Tab switches panes",
         nullptr,
         {{GLFW_KEY_TAB}},
         [](World& w) { EXPECT_EQ(w.app->active_side, PaneSide::Right); }},
        {"Shift+Tab switches panes like Tab",
         nullptr,
         {{GLFW_KEY_TAB, S}},
         [](World& w) { EXPECT_EQ(w.app->active_side, PaneSide::Right); }},
        {"Ctrl+T duplicates the active tab",
         nullptr,
         {{GLFW_KEY_T, C}},
         [](World& w) {
             ASSERT_EQ(w.lp().tabs.size(), 2u);
             // The copy is placed after the original and becomes the active tab: index 0 turns
             // into 1.
             EXPECT_EQ(w.lp().active, 1u);
             EXPECT_EQ(w.lt().path, w.left);
         }},
        {"Ctrl+W closes the active tab",
         [](World& w) { three_left_tabs(w, 1); },
         {{GLFW_KEY_W, C}},
         [](World& w) {
             // Closing index 1 of three leaves two tabs, and index 1 is still in range: it now
             // names the tab that stood at index 2 before.
             EXPECT_EQ(w.lp().tabs.size(), 2u);
             EXPECT_EQ(w.lp().active, 1u);
         }},
        {"Ctrl+W on a pinned tab is refused with the status text",
         [](World& w) {
             three_left_tabs(w, 1);
             w.lt().pinned = true;
         },
         {{GLFW_KEY_W, C}},
         [](World& w) {
             EXPECT_EQ(w.lp().tabs.size(), 3u);
             EXPECT_EQ(w.status(), "Tab pinned: cannot close it (click its pin to unpin it).");
         }},
        {"Ctrl+W keeps the last tab", nullptr, {{GLFW_KEY_W, C}}, [](World& w) { EXPECT_EQ(w.lp().tabs.size(), 1u); }},
        {"Ctrl+Shift+3 on an empty slot saves Session 3",
         [](World& w) { w.app->config.sessions.assign(kSessionSlots, std::nullopt); },
         {{GLFW_KEY_3, C | S}},
         [](World& w) {
             // The keys count from 1 and the slots from 0, so key 3 fills slot 2, while the
             // default name carries the key's number.
             ASSERT_TRUE(w.app->config.sessions[2].has_value());
             EXPECT_EQ(w.app->config.sessions[2]->name, "Session 3");
             EXPECT_EQ(w.app->config.active_session, std::optional<std::uint64_t>(2));
             EXPECT_EQ(w.status(), "Session saved.");
             // The save has to reach the stored configuration too, not only the App in memory. The
             // ASSERT on is_object stops the check before a missing configuration is indexed.
             const auto cfg = w.saved_config();
             ASSERT_TRUE(cfg.is_object());
             EXPECT_EQ(cfg["sessions"][2]["name"], "Session 3");
         }},
        {"Ctrl+Shift+3 on a filled slot restores it",
         [](World& w) {
             // The slot is saved with the right side active and the left pane on its first folder;
             // then both are changed. Without these changes a restore that did nothing would pass
             // the path and side checks.
             w.app->config.sessions.assign(kSessionSlots, std::nullopt);
             w.app->active_side = PaneSide::Right;
             save_session_slot(*w.app, 2, "Work");
             w.app->active_side = PaneSide::Left;
             w.app->panes[0] = new_pane(w.left / "alpha", false);
         },
         {{GLFW_KEY_3, C | S}},
         [](World& w) {
             EXPECT_EQ(w.lt().path, w.left);
             EXPECT_EQ(w.app->active_side, PaneSide::Right);
             EXPECT_EQ(w.status(), "Session \"Work\" restored.");
         }},
        {"the nine session keys are all tested in one frame",
         [](World& w) { w.app->config.sessions.assign(kSessionSlots, std::nullopt); },
         {{GLFW_KEY_1, C | S}, {GLFW_KEY_9, C | S}},
         [](World& w) {
             // Keys 1 and 9 pressed together fill slots 0 and 8: a match on one session key does
             // not end the search for the others. Compare the Ctrl+Shift+Tab and Ctrl+Tab pair in
             // ConsumptionAndOrder, where the second is skipped.
             EXPECT_TRUE(w.app->config.sessions[0].has_value());
             EXPECT_TRUE(w.app->config.sessions[8].has_value());
             EXPECT_EQ(w.app->config.sessions[8]->name, "Session 9");
         }},
    });
}

// The row numbers in these checks follow the listing of the left folder: 0 "..", 1 alpha, 2 beta,
// 3 a1.txt, 4 b2.txt, 5 c3.txt. So Page Down from 0 aims at 15 and is clamped to 5, and Page Up
// from 4 is clamped to 0. A file added to the World's left folder would shift these numbers and
// the counts.
TEST(Keyboard, NavigationCursorAndSelection) {
    run_rows({
        {"Alt+Left goes back, not to the parent",
         [](World& w) { tab_navigate_to(w.lt(), w.left / "alpha", false); },
         {{GLFW_KEY_LEFT, A}},
         [](World& w) {
             // The parent of alpha is this same folder, so the path alone cannot tell "back" from
             // "up". The entry in the forward list below is what shows that the history was used.
             EXPECT_EQ(w.lt().path, w.left);
             EXPECT_EQ(w.lt().forward.size(), 1u);
         }},
        {"Alt+Right goes forward",
         [](World& w) {
             // Alt+Right needs something to go forward to: entering alpha and going back leaves
             // alpha in the forward list.
             tab_navigate_to(w.lt(), w.left / "alpha", false);
             tab_go_back(w.lt(), false);
         },
         {{GLFW_KEY_RIGHT, A}},
         [](World& w) { EXPECT_EQ(w.lt().path, w.left / "alpha"); }},
        {"Backspace without a filter goes to the parent",
         nullptr,
         {{GLFW_KEY_BACKSPACE}},
         [](World& w) { EXPECT_EQ(w.lt().path, w.root); }},
        {"Left goes to the parent", nullptr, {{GLFW_KEY_LEFT}}, [](World& w) { EXPECT_EQ(w.lt().path, w.root); }},
        {"Right enters the cursor folder",
         [](World& w) { w.cursor_on("alpha"); },
         {{GLFW_KEY_RIGHT}},
         [](World& w) { EXPECT_EQ(w.lt().path, w.left / "alpha"); }},
        {"Right on a file does nothing",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_RIGHT}},
         [](World& w) {
             // Right enters folders only. On a file it neither changes the path nor opens a
             // dialog.
             EXPECT_EQ(w.lt().path, w.left);
             EXPECT_FALSE(w.app->dialog.has_value());
         }},
        {"Down moves the cursor one row",
         nullptr,
         {{GLFW_KEY_DOWN}},
         [](World& w) {
             EXPECT_EQ(w.lt().cursor, 1u);
             // A cursor move must also ask for scrolling, or the cursor could end up on a row
             // outside the visible part of the list.
             EXPECT_TRUE(w.lt().scroll_to_cursor);
         }},
        {"Up moves the cursor one row up",
         [](World& w) { w.lt().cursor = 3; },
         {{GLFW_KEY_UP}},
         [](World& w) { EXPECT_EQ(w.lt().cursor, 2u); }},
        {"Page Down moves 15 rows, clamped",
         nullptr,
         {{GLFW_KEY_PAGE_DOWN}},
         [](World& w) { EXPECT_EQ(w.lt().cursor, 5u); }},
        {"Page Up moves 15 rows up, clamped",
         [](World& w) { w.lt().cursor = 4; },
         {{GLFW_KEY_PAGE_UP}},
         [](World& w) { EXPECT_EQ(w.lt().cursor, 0u); }},
        {"Home",
         [](World& w) { w.lt().cursor = 4; },
         {{GLFW_KEY_HOME}},
         [](World& w) { EXPECT_EQ(w.lt().cursor, 0u); }},
        {"End", nullptr, {{GLFW_KEY_END}}, [](World& w) { EXPECT_EQ(w.lt().cursor, 5u); }},
        {"Space toggles the cursor row and moves down",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_SPACE}},
         [](World& w) {
             // The toggle acts on the row the cursor was on, row 3, and only then does the cursor
             // go to row 4. In the other order b2.txt would be selected.
             EXPECT_EQ(selection_to_paths(w.lt()), std::vector<fs::path>{w.left / "a1.txt"});
             EXPECT_EQ(w.lt().cursor, 4u);
         }},
        {"Insert toggles like Space",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_INSERT}},
         [](World& w) { EXPECT_EQ(selection_to_paths(w.lt()).size(), 1u); }},
        {"Space and Insert in one frame toggle once",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_SPACE}, {GLFW_KEY_INSERT}},
         [](World& w) {
             // Two toggles would show here: a second one would act on row 4, leaving two paths
             // selected and the cursor on row 5. One path and row 4 mean that Space and Insert
             // count as one shortcut within a frame.
             EXPECT_EQ(selection_to_paths(w.lt()).size(), 1u);
             EXPECT_EQ(w.lt().cursor, 4u);
         }},
        {"Enter opens the cursor folder",
         [](World& w) { w.cursor_on("beta"); },
         {{GLFW_KEY_ENTER}},
         [](World& w) { EXPECT_EQ(w.lt().path, w.left / "beta"); }},
        {"Ctrl+A selects every row but the parent row",
         nullptr,
         {{GLFW_KEY_A, C}},
         [](World& w) { EXPECT_EQ(selection_to_paths(w.lt()).size(), 5u); }},
        {"Ctrl+R lists the folder again",
         [](World& w) { write_text(w.left / "new.txt", "n"); },
         {{GLFW_KEY_R, C}},
         [](World& w) { EXPECT_EQ(w.lt().entries.size(), 7u); }},
        {"Ctrl+L asks for the active side's path field",
         [](World& w) { w.app->active_side = PaneSide::Right; },
         {{GLFW_KEY_L, C}},
         [](World& w) { EXPECT_EQ(w.app->path_edit_request, std::optional(PaneSide::Right)); }},
        {"Escape clears selection and filter",
         [](World& w) {
             // All three states are set, so that a single Escape is seen to clear each of them.
             tab_select_all(w.lt());
             w.lt().filter = "b";
             w.lt().focus_filter = true;
         },
         {{GLFW_KEY_ESCAPE}},
         [](World& w) {
             // Selection, filter and filter focus go together in one press. The editor's Escape is
             // different: it takes away one layer per press.
             EXPECT_TRUE(w.lt().selection.empty());
             EXPECT_EQ(w.lt().filter, "");
             EXPECT_FALSE(w.lt().focus_filter);
         }},
        {"Ctrl+F turns the filter focus on",
         nullptr,
         {{GLFW_KEY_F, C}},
         [](World& w) { EXPECT_TRUE(w.lt().focus_filter); }},
        {"F9 toggles the sidebar", nullptr, {{GLFW_KEY_F9}}, [](World& w) { EXPECT_FALSE(w.app->sidebar_visible); }},
        {"F10 toggles the queue panel",
         nullptr,
         {{GLFW_KEY_F10}},
         [](World& w) { EXPECT_TRUE(w.app->queue_panel_visible); }},
        {"Ctrl+H toggles hidden files in every tab and saves it",
         [](World& w) { duplicate_active_tab(w.rp(), false); },
         {{GLFW_KEY_H, C}},
         [](World& w) {
             // The toggle has three effects to keep in step: the setting in memory, the listing,
             // which grows from six rows to seven, and the stored configuration.
             EXPECT_TRUE(w.app->config.show_hidden);
             EXPECT_EQ(w.lt().entries.size(), 7u);  // .hidden listed
             EXPECT_EQ(w.saved_config()["show_hidden"], true);
         }},
        {"Ctrl+Shift+H toggles hidden files like Ctrl+H",
         nullptr,
         {{GLFW_KEY_H, C | S}},
         [](World& w) { EXPECT_TRUE(w.app->config.show_hidden); }},
        {"Ctrl with an extra key does not match a shortcut without Ctrl",
         nullptr,
         {{GLFW_KEY_F9, C}},
         [](World& w) { EXPECT_TRUE(w.app->sidebar_visible); }},
    });
}

// Shortcuts that open dialogs, queue jobs or use the clipboard. Nothing is selected in these rows,
// so the commands take the row under the cursor as their target; that is why most setups place the
// cursor on a file first.
TEST(Keyboard, CommandsAndDialogs) {
    run_rows({
        {"F2 asks for the rename of the cursor item",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_F2}},
         [](World& w) {
             // The ASSERT leaves the lambda when another dialog or none is open, so the field
             // checks after it never read through a null pointer.
             const auto* d = dialog_as<dialog::Rename>(w);
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->new_name, "a1.txt");
         }},
        {"Ctrl+M opens the batch rename",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_M, C}},
         [](World& w) { EXPECT_NE(dialog_as<dialog::BatchRename>(w), nullptr); }},
        {"Ctrl+Z with an empty journal says so",
         nullptr,
         {{GLFW_KEY_Z, C}},
         [](World& w) { EXPECT_EQ(w.status(), "Nothing to undo."); }},
        {"Shift+F4 opens only the new-file dialog, to edit after creation",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_F4, S}},
         [](World& w) {
             const auto* d = dialog_as<dialog::NewFile>(w);
             ASSERT_NE(d, nullptr);
             EXPECT_TRUE(d->edit_after_create);
             // The cursor is on a file that plain F4 would open. The empty editor shows that
             // Shift+F4 did not run the F4 shortcut as well.
             EXPECT_FALSE(w.app->editor.has_value());
         }},
        {"F4 edits the cursor file",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_F4}},
         [](World& w) {
             ASSERT_TRUE(w.app->editor.has_value());
             EXPECT_EQ(w.app->editor->path, w.left / "a1.txt");
         }},
        {"F5 queues a copy to the other pane",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_F5}},
         [](World& w) {
             // An ASSERT and not an EXPECT, because jobs[0] is read next and an empty queue has no
             // such element.
             ASSERT_EQ(w.app->job_queue.jobs.size(), 1u);
             EXPECT_EQ(w.app->job_queue.jobs[0].kind, zembops::JobKind::Copy);
         }},
        {"F6 queues a move to the other pane",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_F6}},
         [](World& w) {
             ASSERT_EQ(w.app->job_queue.jobs.size(), 1u);
             EXPECT_EQ(w.app->job_queue.jobs[0].kind, zembops::JobKind::Move);
         }},
        {"Alt+F7 does not open the new-folder dialog",
         nullptr,
         {{GLFW_KEY_F7, A}},
         [](World& w) { EXPECT_FALSE(w.app->dialog.has_value()); }},
        {"F7 asks for a new folder",
         nullptr,
         {{GLFW_KEY_F7}},
         [](World& w) {
             const auto* d = dialog_as<dialog::NewFolder>(w);
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->folder_name, "New folder");
         }},
        {"Shift+Delete asks for a permanent deletion once",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_DELETE, S}, {GLFW_KEY_DELETE}, {GLFW_KEY_F8}},
         [](World& w) {
             // Three delete shortcuts come in one frame. The permanent one has to win, and neither
             // plain Delete nor F8 may replace its dialog afterwards with one that has `permanent`
             // false.
             const auto* d = dialog_as<dialog::ConfirmDelete>(w);
             ASSERT_NE(d, nullptr);
             EXPECT_TRUE(d->permanent);
         }},
        {"Delete asks for the recycle bin",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_DELETE}},
         [](World& w) {
             const auto* d = dialog_as<dialog::ConfirmDelete>(w);
             ASSERT_NE(d, nullptr);
             EXPECT_FALSE(d->permanent);
             // The dialog carries its own list of targets, here the cursor row alone because
             // nothing is selected.
             EXPECT_EQ(d->targets, std::vector<fs::path>{w.left / "a1.txt"});
         }},
        {"F8 asks for the recycle bin",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_F8}},
         [](World& w) { EXPECT_FALSE(dialog_as<dialog::ConfirmDelete>(w)->permanent); }},
        {"F1 opens the shortcuts window",
         nullptr,
         {{GLFW_KEY_F1}},
         [](World& w) { EXPECT_NE(dialog_as<dialog::Shortcuts>(w), nullptr); }},
        {"Ctrl+C copies the selection to the clipboard",
         [](World& w) { w.cursor_on("a1.txt"); },
         {{GLFW_KEY_C, C}},
         [](World& w) {
             // With no selection the clipboard takes the cursor row. `cut` is the only thing that
             // tells Ctrl+C from Ctrl+X in the clipboard itself.
             ASSERT_TRUE(w.app->clipboard.has_value());
             EXPECT_EQ(w.app->clipboard->paths, std::vector<fs::path>{w.left / "a1.txt"});
             EXPECT_FALSE(w.app->clipboard->cut);
             EXPECT_EQ(w.status(), "Copied to clipboard");
         }},
        {"Ctrl+X cuts",
         [](World& w) { w.cursor_on("b2.txt"); },
         {{GLFW_KEY_X, C}},
         [](World& w) {
             ASSERT_TRUE(w.app->clipboard.has_value());
             EXPECT_TRUE(w.app->clipboard->cut);
             EXPECT_EQ(w.status(), "Cut to clipboard");
         }},
        {"Ctrl+C on the parent row takes nothing",
         [](World& w) { w.lt().cursor = 0; },
         {{GLFW_KEY_C, C}},
         [](World& w) { EXPECT_FALSE(w.app->clipboard.has_value()); }},
        {"Ctrl+V pastes the clipboard into the active tab",
         [](World& w) {
             // The file lies in the right folder and the left pane is active, so the paste has a
             // real source and another folder to go to. `cut` is false.
             w.app->clipboard = Clipboard{{w.right / "r1.txt"}, false};
         },
         {{GLFW_KEY_V, C}},
         [](World& w) {
             EXPECT_EQ(w.app->job_queue.jobs.size(), 1u);
             // The clipboard is emptied by the paste even though its content was copied and not
             // cut, so a second Ctrl+V has nothing to paste.
             EXPECT_FALSE(w.app->clipboard.has_value());
         }},
        {"Ctrl+K opens the palette",
         nullptr,
         {{GLFW_KEY_K, C}},
         [](World& w) {
             // An engaged optional holding an empty string means "open, nothing typed yet";
             // nullopt means closed, which is what the next two rows check.
             EXPECT_EQ(w.app->palette_query, std::optional<std::string>(""));
             EXPECT_EQ(w.app->palette_selected, 0u);
         }},
        {"Ctrl+K while the search window is open does nothing",
         [](World& w) { w.app->search = new_search_state(w.left); },
         {{GLFW_KEY_K, C}},
         [](World& w) { EXPECT_FALSE(w.app->palette_query.has_value()); }},
        {"Ctrl+K while the disk-usage window is open does nothing",
         [](World& w) {
             // An engaged `disk_usage` is enough to count as an open window; no scan has to run
             // for this row.
             w.app->disk_usage.emplace();
             w.app->disk_usage->root = w.left;
         },
         {{GLFW_KEY_K, C}},
         [](World& w) { EXPECT_FALSE(w.app->palette_query.has_value()); }},
        {"Ctrl+N asks the remote subsystem for a form on the active side",
         [](World& w) {
             // The right side is made active so that a form always made for the left would fail.
             // The hook is a stub that fills in the form in place of the remote subsystem, so the
             // row tests only that the dispatcher calls it with the active side.
             w.app->active_side = PaneSide::Right;
             w.app->pane_views.hooks.new_connect_form = [](App& app, PaneSide side) {
                 app.connect_form = new_connect_form(side);
             };
         },
         {{GLFW_KEY_N, C}},
         [](World& w) {
             ASSERT_TRUE(w.app->connect_form.has_value());
             EXPECT_EQ(w.app->connect_form->side, PaneSide::Right);
         }},
        {"Ctrl+Shift+D analyses the file system holding the folder, from its mount point",
         [](World& w) {
             // Both drives in the list contain the folder. A lookup in this list would answer with
             // one of its entries, while the check compares with what the platform reports as the
             // mount point.
             w.app->drives = {Drive{"/", "root", 0, 0, false}, Drive{w.root, "tree", 0, 0, false}};
             // The stub notes the folder it is asked to scan, so no real scan starts and the root
             // can be read right after the frame.
             w.app->pane_views.hooks.spawn_disk_usage_scan = [](App& app, const fs::path& p) {
                 app.disk_usage.emplace();
                 app.disk_usage->root = p;
             };
         },
         {{GLFW_KEY_D, C | S}},
         [](World& w) {
             ASSERT_TRUE(w.app->disk_usage.has_value());
             // The mount point, not the drive list's entry: a tmpfs folder the list leaves
             // out still scans its own file system.
             EXPECT_EQ(w.app->disk_usage->root, fs::path(platform::mount_point_of(w.root).value()));
         }},
    });
}

// Typed characters come to the frame apart from key events, which is why some rows have `typed`
// text and no keys. White space and control characters are left out of the filter: "b 2" becomes
// "b2", and of the é, tab, U+3000 and U+0007 in the second row only the é stays.
TEST(Keyboard, TypeToFilterAndBackspace) {
    run_rows({
        {"typed letters go to the filter without the space; the cursor goes to the first visible row",
         [](World& w) { w.lt().cursor = 5; },
         {{GLFW_KEY_B}, {GLFW_KEY_SPACE}, {GLFW_KEY_2}},
         [](World& w) {
             EXPECT_EQ(w.lt().filter, "b2");
             EXPECT_TRUE(w.lt().focus_filter);
             EXPECT_EQ(w.lt().cursor, 0u);  // the ".." row is always visible and first
             EXPECT_TRUE(w.lt().scroll_to_cursor);
         },
         U"b 2"},
        {"control and white space characters are dropped",
         nullptr,
         {},
         [](World& w) { EXPECT_EQ(w.lt().filter, "é"); },
         U"\u00e9\t\u3000\u0007"},
        {"without any visible row the cursor stays",
         [](World& w) {
             w.app->panes[0] = new_pane("/", false);  // no parent row
             w.lt().cursor = 1;
         },
         {},
         [](World& w) {
             // In a folder with a parent the ".." row survives any filter, so there is always a
             // row to jump to. At "/" this filter hides every row, and the cursor keeps index 1
             // instead of taking one that names nothing visible.
             EXPECT_EQ(w.lt().cursor, 1u);
             EXPECT_EQ(w.lt().filter, "zqézq");
         },
         U"zqézq"},
        {"Backspace with a focused filter of two characters leaves the first",
         [](World& w) {
             // The é is two bytes in UTF-8, so the filter is three bytes long. Backspace has to
             // take the whole character: removing one byte would leave "b" followed by half a
             // character.
             w.lt().filter = "b\u00e9";
             w.lt().focus_filter = true;
         },
         {{GLFW_KEY_BACKSPACE}},
         [](World& w) {
             EXPECT_EQ(w.lt().filter, "b");
             EXPECT_TRUE(w.lt().focus_filter);
             EXPECT_EQ(w.lt().path, w.left);
         }},
    });

    // The three-Backspace sequence, frame after frame.
    KeyFrames frames;
    // Declared after `frames` and so destroyed before it, which is why the pointer in `frames` is
    // cleared at the end of the test.
    World w;
    frames.use(w);
    frames.frame_with({}, U"ab");
    ASSERT_EQ(w.lt().filter, "ab");
    // Each Backspace needs a frame of its own, since several presses of one key within a frame act
    // once.
    frames.frame_with({{GLFW_KEY_BACKSPACE}});
    EXPECT_EQ(w.lt().filter, "a");
    EXPECT_TRUE(w.lt().focus_filter);
    frames.frame_with({{GLFW_KEY_BACKSPACE}});
    EXPECT_EQ(w.lt().filter, "");
    // Emptying the filter also drops its focus, which frees the next Backspace to mean "go to the
    // parent". The path check below makes sure that this press did not already do so.
    EXPECT_FALSE(w.lt().focus_filter);
    EXPECT_EQ(w.lt().path, w.left);
    frames.frame_with({{GLFW_KEY_BACKSPACE}});
    EXPECT_EQ(w.lt().path, w.root);
    frames.world = nullptr;
}

// What happens when several events share one frame. frame_with puts them all into the same frame,
// so repeated presses collapse into one and the dispatcher's own order decides.
// KeysOfOnePollActInTheOrderPressed covers the other way in, through the window's queue, where the
// order of pressing counts.
TEST(Keyboard, ConsumptionAndOrder) {
    run_rows({
        {"a held key's repeat counts as a press",
         nullptr,
         {{GLFW_KEY_DOWN, 0, "", KeyAction::Repeat}},
         [](World& w) { EXPECT_EQ(w.lt().cursor, 1u); }},
        {"a release alone is no press",
         nullptr,
         {{GLFW_KEY_DOWN, 0, "", KeyAction::Release}},
         [](World& w) { EXPECT_EQ(w.lt().cursor, 0u); }},
        {"several presses in one frame act once",
         nullptr,
         {{GLFW_KEY_DOWN}, {GLFW_KEY_DOWN}, {GLFW_KEY_DOWN}},
         [](World& w) { EXPECT_EQ(w.lt().cursor, 1u); }},
        {"Tab and Down in one frame: Down moves the cursor of the pane active before the switch",
         nullptr,
         {{GLFW_KEY_TAB}, {GLFW_KEY_DOWN}},
         [](World& w) {
             // Tab is first in the list of events, yet the left cursor moves from 0 to 1 and the
             // right one stays at 0. Changing the order of these shortcuts in the dispatcher would
             // send Down to the wrong pane.
             EXPECT_EQ(w.app->active_side, PaneSide::Right);
             EXPECT_EQ(w.lt().cursor, 1u);
             EXPECT_EQ(w.rt().cursor, 0u);
         }},
        {"Tab and F7 in one frame: the dialog is for the switched side",
         nullptr,
         {{GLFW_KEY_TAB}, {GLFW_KEY_F7}},
         [](World& w) {
             const auto* d = dialog_as<dialog::NewFolder>(w);
             ASSERT_NE(d, nullptr);
             // The opposite of the row above: F7 reads the active side after Tab has switched it,
             // so the folder would be made on the right.
             EXPECT_EQ(d->side, PaneSide::Right);
         }},
        {"Ctrl+Shift+Tab and Ctrl+Tab in one frame: the else line is not tested",
         [](World& w) { three_left_tabs(w, 1); },
         {{GLFW_KEY_TAB, C | S}, {GLFW_KEY_TAB, C}},
         [](World& w) {
             // Ctrl+Shift+Tab goes from tab 1 to 0. If Ctrl+Tab were handled as well, it would
             // step back to 1 and the two would cancel out.
             EXPECT_EQ(w.lp().active, 0u);
             EXPECT_EQ(w.app->active_side, PaneSide::Left);
         }},
    });

    // A consumed press is gone for the widgets drawn later in the frame; an unknown one stays.
    KeyFrames frames;
    World w;
    frames.use(w);
    // Each flag starts at the opposite of what is expected, so the test also fails if the callback
    // below never runs.
    bool f2_seen = true, f12_seen = false;
    bool f2_listed = true;
    // This runs after the dispatcher within the same frame, at the point where widgets ask for
    // keys. It looks in two places, ImGui's key state and the program's own list of the frame's
    // events: a consumed press has to be gone from both, or a widget reading the other one would
    // act on it again.
    frames.after_keys = [&](App&) {
        f2_seen = ImGui::IsKeyPressed(GLFW_KEY_F2, false);
        f12_seen = ImGui::IsKeyPressed(GLFW_KEY_F12, false);
        f2_listed = frame_has_press(key_code(GLFW_KEY_F2));
    };
    // F2 needs an item to rename; on the cursor's file it opens the dialog and is consumed. F12
    // has no shortcut here and passes through.
    w.cursor_on("a1.txt");
    frames.ui.key_press(GLFW_KEY_F2);
    frames.ui.key_press(GLFW_KEY_F12);
    frames.tick();
    EXPECT_NE(dialog_as<dialog::Rename>(w), nullptr);
    EXPECT_FALSE(f2_seen);
    EXPECT_FALSE(f2_listed);
    EXPECT_TRUE(f12_seen);
    frames.world = nullptr;
}

// Each holder in turn owns the keyboard. The pane shortcuts must then do nothing, while the zoom
// keys go on working. The last part checks that closing the holder does not open the gate for
// other keys of the same frame.
TEST(Keyboard, GateAndZoom) {
    enum class Holder { Dialog, Palette, Editor, QuickView, TextField };
    for (const Holder h : {Holder::Dialog, Holder::Palette, Holder::Editor, Holder::QuickView, Holder::TextField}) {
        // The trace prints the enum's number, from 0 for Dialog to 4 for TextField, in the order
        // of declaration.
        SCOPED_TRACE(static_cast<int>(h));
        KeyFrames frames;
        World w;
        frames.use(w);
        w.cursor_on("a1.txt");
        // The callback set in the TextField case holds a reference to this string and runs in
        // every later frame of the iteration, so the string is declared out here and not inside
        // the case.
        std::string field;
        switch (h) {
            case Holder::Dialog: w.app->dialog = dialog::About{}; break;
            case Holder::Palette: open_command_palette(*w.app); break;
            case Holder::Editor: open_in_editor(*w.app, PaneSide::Left, w.left / "a1.txt"); break;
            case Holder::QuickView:
                w.app->preview = PreviewState{PreviewState::Kind::Unsupported, w.left / "a1.txt"};
                break;
            case Holder::TextField:
                // The field is drawn again in each frame, including the ones that send the keys
                // below. In an immediate-mode UI a field that is no longer drawn does not keep the
                // keyboard, and the case would then test an open gate.
                frames.after_keys = [&field](App&) {
                    ui::TextFieldOptions o;
                    o.request_focus = true;
                    ui::text_field("test_field", field, o);
                };
                // Two frames give the focus request time to take effect. The ASSERT then confirms
                // that the field really holds the keyboard, without which the checks below would
                // say nothing about the gate.
                frames.tick();
                frames.tick();
                ASSERT_TRUE(text_field_has_keyboard());
                break;
        }
        // F5, F9 and Down must be stopped by the holder. Ctrl+0 is a zoom key and passes: it puts
        // the scale at 1, so the single step of the next frame ends at 1.1.
        frames.frame_with({{GLFW_KEY_F5}, {GLFW_KEY_F9}, {GLFW_KEY_DOWN}, {GLFW_KEY_0, C}});
        EXPECT_TRUE(w.app->job_queue.jobs.empty());
        EXPECT_TRUE(w.app->sidebar_visible);
        // Row 3 is a1.txt, where cursor_on put the cursor; Down would have made it 4.
        EXPECT_EQ(w.lt().cursor, 3u);
        // The zoom keys run whatever holds the keyboard; the reset to 1 is written.
        frames.frame_with({{GLFW_KEY_EQUAL, C}});
        EXPECT_FLOAT_EQ(w.app->config.scale, 1.1f);
        frames.frame_with({{GLFW_KEY_0, C}});
        EXPECT_FLOAT_EQ(w.app->config.scale, 1.0f);
        EXPECT_EQ(w.saved_config()["scale"], 1.0);
        frames.world = nullptr;
    }

    // The quick view takes Escape and nothing else.
    KeyFrames frames;
    World w;
    frames.use(w);
    w.app->preview = PreviewState{PreviewState::Kind::Unsupported, w.left / "a1.txt"};
    // Escape closes the quick view in this frame, and F9 comes with it. The sidebar stays visible,
    // so the gate holds for the whole frame even though its reason is gone by the end of it.
    frames.frame_with({{GLFW_KEY_ESCAPE}, {GLFW_KEY_F9}});
    EXPECT_FALSE(w.app->preview.has_value());
    EXPECT_TRUE(w.app->sidebar_visible);
    frames.world = nullptr;
}

TEST(Keyboard, ZoomKeysOneStepPerFrame) {
    // `from` is the scale before the frame, `to` the one after it; `keys` all fall into that one
    // frame.
    struct ZoomRow {
        const char* name;
        float from;
        std::vector<Ev> keys;
        float to;
    };
    // One step is 0.1 and the upper limit is 2. With both keys in a frame the reset wins: 1.5
    // becomes 1.0, not 1.6 or 1.1. The third value of a key is its label, and it goes before the
    // position: the 6 key labelled "-" zooms out, while the key at the minus position labelled ")"
    // does nothing.
    const ZoomRow rows[] = {
        {"Ctrl+0 resets", 1.5f, {{GLFW_KEY_0, C}}, 1.0f},
        {"Ctrl+0 wins over Ctrl+= in the same frame", 1.5f, {{GLFW_KEY_EQUAL, C}, {GLFW_KEY_0, C}}, 1.0f},
        {"Ctrl+Plus (Shift+=) zooms in", 1.0f, {{GLFW_KEY_EQUAL, C | S, "="}}, 1.1f},
        {"Ctrl+Plus and Ctrl+= in one frame: one step", 1.0f, {{GLFW_KEY_KP_ADD, C}, {GLFW_KEY_EQUAL, C}}, 1.1f},
        {"keypad minus zooms out", 1.0f, {{GLFW_KEY_KP_SUBTRACT, C}}, 0.9f},
        {"Ctrl+Minus zooms out", 1.0f, {{GLFW_KEY_MINUS, C, "-"}}, 0.9f},
        {"the key labelled - on another layout zooms out", 1.0f, {{GLFW_KEY_6, C, "-"}}, 0.9f},
        {"the key at the - position labelled ) does not", 1.0f, {{GLFW_KEY_MINUS, C, ")"}}, 1.0f},
        {"Minus without Ctrl does not", 1.0f, {{GLFW_KEY_MINUS}}, 1.0f},
        {"Ctrl+Plus at 2 stays at 2", 2.0f, {{GLFW_KEY_EQUAL, C}}, 2.0f},
    };
    KeyFrames frames;
    for (const ZoomRow& r : rows) {
        SCOPED_TRACE(r.name);
        World w;
        w.app->config.scale = r.from;
        frames.use(w);
        frames.frame_with(r.keys);
        // Steps of 0.1 have no exact binary form, so the comparison allows the few units of
        // rounding that EXPECT_FLOAT_EQ permits.
        EXPECT_FLOAT_EQ(w.app->config.scale, r.to);
        frames.world = nullptr;
    }
}

// For letters the label decides when it is a Latin letter, in either case. A symbol as label means
// the key is no letter at all, and a letter of another script falls back on the key code, so that
// Ctrl+A still works there. Digits ignore the label. Where Ctrl+A acts, five paths are selected:
// the six rows without "..".
TEST(Keyboard, LettersFollowTheLayout) {
    run_rows({
        {"AZERTY: the key at the Q position labelled a is Ctrl+A",
         nullptr,
         {{GLFW_KEY_Q, C, "a"}},
         [](World& w) { EXPECT_EQ(selection_to_paths(w.lt()).size(), 5u); }},
        {"AZERTY: the key at the A position labelled q is not Ctrl+A",
         nullptr,
         {{GLFW_KEY_A, C, "q"}},
         [](World& w) { EXPECT_TRUE(w.lt().selection.empty()); }},
        {"a key labelled with a symbol is not a letter",
         nullptr,
         {{GLFW_KEY_M, C, ","}},
         [](World& w) { EXPECT_FALSE(w.app->dialog.has_value()); }},
        {"a Cyrillic label falls back on the key code",
         nullptr,
         {{GLFW_KEY_A, C, "\xD1\x84"}},
         [](World& w) { EXPECT_EQ(selection_to_paths(w.lt()).size(), 5u); }},
        {"an upper-case label counts",
         nullptr,
         {{GLFW_KEY_A, C, "A"}},
         [](World& w) { EXPECT_EQ(selection_to_paths(w.lt()).size(), 5u); }},
        {"digits go by key code whatever the label",
         [](World& w) { w.app->config.sessions.assign(kSessionSlots, std::nullopt); },
         {{GLFW_KEY_2, C | S, "\xC3\xA9"}},
         [](World& w) { EXPECT_TRUE(w.app->config.sessions[1].has_value()); }},
    });
}

// The same key can mean one thing in a pane and another in the editor, such as Ctrl+H and Ctrl+F.
// The rows check that the editor's meaning is used while it is open and that the pane's does not
// run as well.
TEST(Keyboard, EditorKeys) {
    struct EditorRow {
        const char* name;
        std::function<void(EditorState&)> setup;
        // One inner list per frame, played in order. Mind the braces: {{{a}}, {{b}}} is two frames
        // with one key each, while {{{a}, {b}}} is one frame with both keys.
        std::vector<std::vector<Ev>> frames;
        std::function<void(World&)> check;
    };
    const std::vector<EditorRow> rows = {
        {"Ctrl+F shows the find bar alone",
         [](EditorState& e) {
             // Both other bars are switched on first, so that "alone" is really tested: Ctrl+F has
             // to turn them off.
             e.show_goto_line = true;
             e.show_replace = true;
         },
         {{{GLFW_KEY_F, C}}},
         [](World& w) {
             EXPECT_TRUE(w.app->editor->show_find);
             EXPECT_FALSE(w.app->editor->show_replace);
             EXPECT_FALSE(w.app->editor->show_goto_line);
         }},
        {"Ctrl+H shows the find bar with the replace row",
         nullptr,
         {{{GLFW_KEY_H, C}}},
         [](World& w) {
             // The replace row belongs to the find bar, so Ctrl+H turns on both, unlike Ctrl+F,
             // which turns the replace row off.
             EXPECT_TRUE(w.app->editor->show_find);
             EXPECT_TRUE(w.app->editor->show_replace);
             EXPECT_FALSE(w.app->config.show_hidden);  // not the pane's Ctrl+H
         }},
        {"Ctrl+G shows the go-to-line bar alone",
         [](EditorState& e) { e.show_find = true; },
         {{{GLFW_KEY_G, C}}},
         [](World& w) {
             EXPECT_TRUE(w.app->editor->show_goto_line);
             EXPECT_FALSE(w.app->editor->show_find);
         }},
        {"Escape: find bar, then close prompt, then the prompt hidden",
         [](EditorState& e) {
             // Traced: the first Escape hides the find bar, the second finds unsaved changes and
             // raises the close prompt instead of closing, the third takes the prompt away. The
             // editor and its changes are still there at the end.
             e.show_find = true;
             e.unsaved_changes = true;
         },
         {{{GLFW_KEY_ESCAPE}}, {{GLFW_KEY_ESCAPE}}, {{GLFW_KEY_ESCAPE}}},
         [](World& w) {
             ASSERT_TRUE(w.app->editor.has_value());
             EXPECT_FALSE(w.app->editor->show_find);
             // This flag is also false before the prompt was ever shown, so the row alone does not
             // prove that the prompt appeared. The next row stops after two presses and sees it
             // up.
             EXPECT_FALSE(w.app->editor->confirm_close);
         }},
        {"the second Escape shows the close prompt",
         [](EditorState& e) {
             e.show_find = true;
             e.unsaved_changes = true;
         },
         {{{GLFW_KEY_ESCAPE}}, {{GLFW_KEY_ESCAPE}}},
         [](World& w) { EXPECT_TRUE(w.app->editor->confirm_close); }},
        {"with the close prompt shown no other key is handled",
         [](EditorState& e) { e.confirm_close = true; },
         {{{GLFW_KEY_F, C}}},
         [](World& w) { EXPECT_FALSE(w.app->editor->show_find); }},
        {"Escape on the go-to-line bar hides it",
         [](EditorState& e) { e.show_goto_line = true; },
         {{{GLFW_KEY_ESCAPE}}},
         [](World& w) {
             // Without this ASSERT a wrongly closed editor would be read through an empty optional
             // in the next line.
             ASSERT_TRUE(w.app->editor);
             EXPECT_FALSE(w.app->editor->show_goto_line);
         }},
        {"Escape without changes closes the editor",
         nullptr,
         {{{GLFW_KEY_ESCAPE}}},
         [](World& w) { EXPECT_FALSE(w.app->editor.has_value()); }},
        {"a refusal takes only Escape",
         [](EditorState& e) { e.load_status = EditorNotText{}; },
         {{{GLFW_KEY_F, C}}, {{GLFW_KEY_ESCAPE}}},
         [](World& w) { EXPECT_FALSE(w.app->editor.has_value()); }},
        {"a refusal ignores Ctrl+F",
         [](EditorState& e) { e.load_status = EditorTooLarge{1}; },
         {{{GLFW_KEY_F, C}}},
         [](World& w) {
             // The row above ends with the editor closed, so its flags can no longer be read. This
             // one stops after Ctrl+F to look at the find bar directly.
             ASSERT_TRUE(w.app->editor);
             EXPECT_FALSE(w.app->editor->show_find);
         }},
        {"the pane keys do not run",
         nullptr,
         {{{GLFW_KEY_F9}, {GLFW_KEY_TAB}}},
         [](World& w) {
             // F9 and Tab are pressed in the same frame and both would leave a trace in the App: a
             // hidden sidebar or the right pane active.
             EXPECT_TRUE(w.app->sidebar_visible);
             EXPECT_EQ(w.app->active_side, PaneSide::Left);
         }},
    };
    KeyFrames frames;
    for (const EditorRow& r : rows) {
        SCOPED_TRACE(r.name);
        World w;
        // The editor is opened by a direct call and not with F4, so no earlier frame has run and
        // `setup` can change the fresh EditorState, even its load_status, before the first key
        // arrives.
        open_in_editor(*w.app, PaneSide::Left, w.left / "a1.txt");
        // This ASSERT leaves the whole test. It comes before `frames` gets the World, so no
        // pointer to a destroyed World is left behind.
        ASSERT_TRUE(w.app->editor.has_value());
        if (r.setup) r.setup(*w.app->editor);
        frames.use(w);
        for (const auto& f : r.frames) frames.frame_with(f);
        r.check(w);
        frames.world = nullptr;
    }
}

}  // namespace
}  // namespace tf::keys_test

namespace tf::keys_test {
namespace {

// The row under the tab's cursor and the selected rows, in row order.
void expect_cursor_and_selection(const Tab& t, const std::string& cursor, const std::vector<std::string>& selected) {
    // Guards the index in the next line. As an ASSERT in a helper it ends only this function; the
    // calling test goes on.
    ASSERT_LT(t.cursor, t.entries.size());
    EXPECT_EQ(t.entries[t.cursor].name, cursor);
    // Collected by walking the rows and asking the selection for each path, so the names come in
    // row order whatever order the selection keeps. Callers have to list the expected names in
    // that order too.
    std::vector<std::string> names;
    for (const RowView e : t.entries)
        if (t.selection.contains(e.path())) names.emplace_back(e.name);
    EXPECT_EQ(names, selected);
}

// Keys that reach the program in one poll go through the window's queue: the dispatcher
// then acts on them in the order they were pressed, not in the order of its table.
TEST(Keyboard, KeysOfOnePollActInTheOrderPressed) {
    // A case starts with the cursor on a1.txt, row 3, and with nothing selected.
    struct Case {
        const char* name;
        std::vector<int> keys;  // pressed in this order, then released, all in one poll
        std::string cursor;     // the row under the cursor afterwards
        std::vector<std::string> selected;
    };
    // Traced for the first two: Space selects row 3 and goes to 4, then Down goes to 5. The other
    // way round, Down goes to 4, then Space selects row 4 and goes to 5. Both end on c3.txt, so
    // only the selected name shows which key acted first.
    const std::vector<Case> cases = {
        // Space and Insert select the row under the cursor and move it down one row.
        {"Space then Down selects the row it was on", {GLFW_KEY_SPACE, GLFW_KEY_DOWN}, "c3.txt", {"a1.txt"}},
        {"Down then Space selects the row it moved to", {GLFW_KEY_DOWN, GLFW_KEY_SPACE}, "c3.txt", {"b2.txt"}},
        {"End then Up ends one row above the last", {GLFW_KEY_END, GLFW_KEY_UP}, "b2.txt", {}},
        {"Insert then End selects the row it was on", {GLFW_KEY_INSERT, GLFW_KEY_END}, "c3.txt", {"a1.txt"}},
    };
    KeyFrames frames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        frames.use(w);
        w.cursor_on("a1.txt");
        // A queue local to the case, passed to take_frame_input directly, so the program-wide
        // pending_input() plays no part here.
        std::deque<PendingInput> queue;
        // The presses of all keys go in before any release: two keys give press, press, release,
        // release. The keys therefore overlap, as in quick typing.
        for (const KeyAction a : {KeyAction::Press, KeyAction::Release})
            for (const int key : c.keys) {
                PendingInput in;
                in.key.key = key;
                in.key.action = a;
                queue.push_back(in);
            }
        // Each pass moves one frame's share from the queue into the frame's events and runs the
        // dispatcher on it. The limit of 20 passes is far above what four events need; it only
        // stops a queue that no longer shrinks from hanging the test.
        for (int guard = 0; guard < 20 && !queue.empty(); ++guard) {
            // As long as the queue holds something, a frame must get a share of it; otherwise keys
            // would be stuck.
            ASSERT_TRUE(take_frame_input(queue, frame_key_events()));
            frames.tick();
        }
        // Also fails when the loop ended at its limit and left events behind.
        EXPECT_TRUE(queue.empty());
        const Tab& t = w.lt();
        expect_cursor_and_selection(t, c.cursor, c.selected);
    }
    // Clears what the last case left. Inside the loop use(w) sets the pointer to the new World
    // before any frame runs.
    frames.world = nullptr;
}

}  // namespace
}  // namespace tf::keys_test

namespace tf::keys_test {
namespace {

// Runs frames until the window's queue is empty, each frame taking its share as the
// window does.
void drain_queue(KeyFrames& frames) {
    // The queue is asked for anew in each pass, since a frame may change it. The limit of 100
    // keeps a queue that never empties from hanging the test, and the check after the loop reports
    // it.
    for (int guard = 0; guard < 100 && !pending_input().empty(); ++guard) {
        take_frame_input(pending_input(), frame_key_events());
        frames.tick();
    }
    EXPECT_TRUE(pending_input().empty());
}

// While a folder being entered shows "Listing…", the pane's keys and typed characters
// wait; once its rows are in they act on them, in the order they came. When the user
// went elsewhere meanwhile, they are dropped.
TEST(Keyboard, KeysWaitForTheRowsOfAFolderBeingListed) {
    // With a budget of 0 ms, entering a folder does not wait for its listing, so the tab is still
    // without rows in the frames that follow. The guard holds for the whole test.
    test::ListingBudgetGuard never_wait(std::chrono::milliseconds(0));
    // The queue and the held input belong to the program and not to a World, so they outlive each
    // test. Leftovers from an earlier one would act on these rows.
    pending_input().clear();
    held_input() = {};
    struct Case {
        const char* name;
        // Two Downs in a single frame would count as one, hence a frame for each.
        std::vector<Ev> keys;  // one frame each while the rows are awaited
        std::u32string typed;  // in a frame after the keys
        bool go_elsewhere;     // the other pane is made active before the rows come
        std::string cursor;
        std::vector<std::string> selected;
        std::string filter;
    };
    // The new folder lists "..", x1.txt to x4.txt as rows 0 to 4. In the first case two Downs
    // reach x2.txt, Space selects it and moves on to x3.txt. In the last case the same kind of
    // keys must leave no trace at all.
    const std::vector<Case> cases = {
        {"moves and a selection act on the new rows",
         {{GLFW_KEY_DOWN}, {GLFW_KEY_DOWN}, {GLFW_KEY_SPACE}},
         U"",
         false,
         "x3.txt",
         {"x2.txt"},
         ""},
        // Typing puts the cursor on the first row left shown, the parent row.
        {"End, then typed characters filter the new rows", {{GLFW_KEY_END}}, U"x4", false, "..", {}, "x4"},
        {"keys meant for rows that did not come are dropped",
         {{GLFW_KEY_DOWN}, {GLFW_KEY_SPACE}},
         U"",
         true,
         "..",
         {},
         ""},
    };
    KeyFrames frames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        frames.use(w);
        fs::create_directories(w.left / "alpha");
        // Four files give the two Downs and the step made by Space room to move without touching
        // the end of the list, where clamping would hide a lost or doubled key.
        for (int i = 1; i <= 4; ++i) write_text(w.left / "alpha" / ("x" + std::to_string(i) + ".txt"), "x");
        Tab& t = w.lt();
        tab_navigate_to(t, w.left / "alpha", false);
        // Makes sure that the case really starts without rows; if the listing were already in, the
        // keys would act at once and nothing about waiting would be tested.
        ASSERT_TRUE(tab_awaits_rows(t));
        // These frames run while the rows are awaited, so the keys have to be held back, which the
        // checks below confirm by finding the tab untouched.
        for (const Ev& e : c.keys) frames.frame_with({e});
        if (!c.typed.empty()) frames.frame_with({}, c.typed);
        // Nothing acted on the parent row meanwhile.
        EXPECT_EQ(t.cursor, 0u);
        EXPECT_TRUE(t.selection.empty());
        EXPECT_TRUE(t.filter.empty());
        // Making the other pane active stands for a user who went elsewhere. It happens after the
        // keys were pressed and before the rows come, the one moment when held keys lose their
        // target.
        if (c.go_elsewhere) w.app->active_side = PaneSide::Right;
        ASSERT_TRUE(test::pump_until_installed(t));
        // The first frame with the rows in place, where the held keys are let go or dropped.
        // drain_queue then plays whatever is waiting in the window's queue, and only after that is
        // the result final.
        frames.tick();
        drain_queue(frames);
        expect_cursor_and_selection(t, c.cursor, c.selected);
        EXPECT_EQ(t.filter, c.filter);
        // Nothing may remain held in either outcome, or it would act later on some other folder.
        EXPECT_TRUE(held_input().events.empty());
        // Dropped means dropped: the keys must not be handed to the pane that is active now, so
        // its cursor is still on row 0.
        if (c.go_elsewhere) EXPECT_EQ(w.rt().cursor, 0u);
    }
    frames.world = nullptr;
}

}  // namespace
}  // namespace tf::keys_test
