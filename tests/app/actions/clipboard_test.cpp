// The internal clipboard and the guarded file commands.
#include "app/actions/clipboard.h"

#include "support/interactions_support.h"
#include "support/poll_until.h"

namespace tf::itest {
namespace {

using test::write_file;

// Gives each test three small files, an empty folder and a zip in the left folder. The commands
// act on the tab of app.active_side, so tests switch sides between copy and paste. Pasting queues
// a job that runs in the background, and wait_jobs() must come before checks on the disk.
class ClipboardTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        // Each file's content is its own name, so a copy can be matched to its source by reading
        // it.
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) write_file(left_ / n, n);
        fs::create_directories(left_ / "dir");
        reload(PaneSide::Left);
        make_archive(left_ / "p.zip", {{"m.txt", "m"}});
    }
    void select_three() { left_tab().selection = {left_ / "a.txt", left_ / "b.txt", left_ / "c.txt"}; }
    const std::vector<zembops::Job>& jobs() const { return app.job_queue.jobs; }
    // Polls until the queued jobs have finished. The messages have to be taken on each round,
    // since that is what brings the job list up to date. An empty queue counts as done at once, so
    // tests check the number of jobs separately.
    void wait_jobs() {
        EXPECT_TRUE(test::poll_until([&] {
            zembops::take_job_messages(app.job_queue.jobs);
            bool all = true;
            for (const auto& j : app.job_queue.jobs) all = all && j.finished;
            return all;
        })) << "a job never ended";
    }
};

// Follows one copy from selection to disk: the clipboard holds the paths, paste turns them into a
// single job, and the job does the work.
TEST_F(ClipboardTest, CopyThenPasteInTheOtherPaneQueuesOneCopyJob) {
    select_three();
    clipboard_copy_selection(app, false);
    EXPECT_EQ(status_text(), "Copied to clipboard");
    ASSERT_TRUE(app.clipboard);
    EXPECT_FALSE(app.clipboard->cut);
    EXPECT_EQ(app.clipboard->paths, (std::vector<fs::path>{left_ / "a.txt", left_ / "b.txt", left_ / "c.txt"}));
    app.active_side = PaneSide::Right;
    paste_clipboard(app);
    // Paste empties the clipboard when it queues the job, for a copy as well as for a cut. This is
    // why the second paste below adds nothing.
    EXPECT_FALSE(app.clipboard);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].kind, zembops::JobKind::Copy);
    EXPECT_EQ(jobs()[0].title, "Copy to " + path_utf8(right_));
    // The job also records its sources and destination for the journal. The type held in the
    // variant has to agree with the job's kind.
    const auto* info = std::get_if<zembops::journal_info::Copy>(&jobs()[0].journal_info);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sources.size(), 3u);
    EXPECT_EQ(info->destination, right_);
    paste_clipboard(app);  // the second Ctrl+V does nothing
    EXPECT_EQ(jobs().size(), 1u);
    wait_jobs();
    EXPECT_EQ(read_file(right_ / "b.txt"), "b.txt");
    EXPECT_TRUE(fs::exists(left_ / "b.txt"));
}

TEST_F(ClipboardTest, CutThenPasteQueuesAMove) {
    left_tab().selection = {left_ / "a.txt"};
    clipboard_copy_selection(app, true);
    EXPECT_EQ(status_text(), "Cut to clipboard");
    app.active_side = PaneSide::Right;
    paste_clipboard(app);
    EXPECT_FALSE(app.clipboard);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].kind, zembops::JobKind::Move);
    EXPECT_EQ(jobs()[0].title, "Move to " + path_utf8(right_));
    EXPECT_TRUE(std::holds_alternative<zembops::journal_info::Move>(jobs()[0].journal_info));
    wait_jobs();
    EXPECT_TRUE(fs::exists(right_ / "a.txt"));
    // Checked after wait_jobs(), since the source disappears when the job runs and not when the
    // paste is made.
    EXPECT_FALSE(fs::exists(left_ / "a.txt"));
}

TEST_F(ClipboardTest, FrenchTitlesAndStatusTexts) {
    ui_language_flag = 0;
    left_tab().selection = {left_ / "a.txt"};
    clipboard_copy_selection(app, false);
    EXPECT_EQ(status_text(), "Copie dans le presse-papiers");
    // The cut replaces the copy made just before, so the paste below is titled as a move.
    clipboard_copy_selection(app, true);
    EXPECT_EQ(status_text(), "Coupe dans le presse-papiers");
    app.active_side = PaneSide::Right;
    paste_clipboard(app);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].title, "Deplacer vers " + path_utf8(right_));
}

TEST_F(ClipboardTest, NothingToTakeLeavesTheClipboardAndSaysNothing) {
    // Filled by hand with a path that the refused copy must leave alone.
    app.clipboard = Clipboard{{left_ / "b.txt"}, false};
    tab_navigate_to(left_tab(), left_ / "dir", false);  // only ".."
    // The parent row is never an item to copy. With nothing selected either, the command ends
    // without touching the clipboard or the status text.
    left_tab().cursor = 0;
    clipboard_copy_selection(app, false);
    ASSERT_TRUE(app.clipboard);
    EXPECT_EQ(app.clipboard->paths, std::vector<fs::path>{left_ / "b.txt"});
    EXPECT_FALSE(app.status_message);
}

// Copy and paste refuse in different ways: copy sets a status text, paste opens an alert. Neither
// may change the clipboard, so the user can still paste in a local tab afterwards.
TEST_F(ClipboardTest, RemoteAndArchiveTabsRefuseClipboardAndPaste) {
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    write_file(server / "r.txt", "r");
    // Copy in a remote tab: status text, clipboard unchanged.
    app.clipboard = Clipboard{{left_ / "b.txt"}, false};
    make_left_remote(server);
    left_tab().selection = {left_tab().path / "r.txt"};
    clipboard_copy_selection(app, false);
    EXPECT_EQ(status_text(), "Clipboard not supported for remote/archive locations (use Copy, F5)");
    EXPECT_EQ(app.clipboard->paths, std::vector<fs::path>{left_ / "b.txt"});
    // Paste in a remote tab: alert, clipboard kept; a later paste in a local tab works.
    paste_clipboard(app);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Action not allowed");
    EXPECT_EQ(alert()->message,
              "Clipboard not supported for remote/archive locations. Use Copy (F5) between the two panes.");
    ASSERT_TRUE(app.clipboard);
    EXPECT_TRUE(jobs().empty());
    app.active_side = PaneSide::Right;
    // The same clipboard content now goes to the local right pane. One job and an empty clipboard
    // show that the earlier refusal cost nothing.
    paste_clipboard(app);
    EXPECT_EQ(jobs().size(), 1u);
    EXPECT_FALSE(app.clipboard);
    // Flag 0 selects the French texts. The clipboard is filled again below because the paste above
    // emptied it.
    ui_language_flag = 0;
    app.active_side = PaneSide::Left;
    app.clipboard = Clipboard{{left_ / "b.txt"}, false};
    paste_clipboard(app);
    EXPECT_EQ(alert()->title, "Action impossible");
    EXPECT_EQ(alert()->message,
              "Presse-papiers non pris en charge pour les emplacements distants/archives. Utilisez Copier (F5) entre "
              "les deux panneaux.");
    clipboard_copy_selection(app, true);
    EXPECT_EQ(status_text(),
              "Presse-papiers non pris en charge pour les emplacements distants/archives (utilisez Copier, F5)");
}

// The job is queued as usual, and the clash shows up as an error while it runs. The original must
// keep its content.
TEST_F(ClipboardTest, PasteIntoTheItemsOwnFolderReplacesNothing) {
    left_tab().selection = {left_ / "a.txt"};
    clipboard_copy_selection(app, false);
    paste_clipboard(app);  // the same pane: the destination is the item's own folder
    ASSERT_EQ(jobs().size(), 1u);
    wait_jobs();
    EXPECT_EQ(read_file(left_ / "a.txt"), "a.txt");
    EXPECT_FALSE(jobs()[0].errors.empty());
}

TEST_F(ClipboardTest, EveryGuardRefusesInsideAnArchive) {
    enter_left_archive(left_ / "p.zip");
    // With one member selected, rename and delete have a valid target, so the alert is due to the
    // archive and not to a missing item.
    left_tab().selection = {left_tab().path / "m.txt"};
    // Checks the alert and then closes it, so the next command has to open its own. The failed
    // ASSERT leaves just the lambda, and the label in the output tells which command it was.
    auto expect_refusal = [&](const char* what) {
        ASSERT_TRUE(alert()) << what;
        EXPECT_EQ(alert()->title, "Action not allowed") << what;
        EXPECT_EQ(alert()->message, "Read-only browsing inside an archive: create/rename/delete is not supported.")
            << what;
        app.dialog.reset();
    };
    request_new_folder(app);
    expect_refusal("F7");
    request_new_text_file(app, true);
    expect_refusal("Shift+F4");
    request_new_text_file(app, false);
    expect_refusal("New file");
    request_rename(app);
    expect_refusal("F2");
    request_delete(app, false);
    expect_refusal("Del");
    request_batch_rename(app);
    expect_refusal("Ctrl+M");
    ui_language_flag = 0;
    // The permanent delete is refused like the ordinary one, here with the French texts.
    request_delete(app, true);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Action impossible");
    EXPECT_EQ(alert()->message,
              "Navigation dans une archive en lecture seule : creation/renommage/suppression non pris en charge.");
}

// Each request replaces the dialog that is open, so no reset is needed between them. Pointers such
// as nf point into app.dialog and must not be used after the next request.
TEST_F(ClipboardTest, NewFolderAndNewFileOpenTheirDialogs) {
    app.active_side = PaneSide::Right;
    request_new_folder(app);
    ASSERT_TRUE(app.dialog);
    const auto* nf = std::get_if<dialog::NewFolder>(&*app.dialog);
    ASSERT_TRUE(nf);
    EXPECT_EQ(nf->folder_name, "New folder");
    EXPECT_EQ(nf->side, PaneSide::Right);
    request_new_text_file(app, true);
    const auto* file = std::get_if<dialog::NewFile>(&*app.dialog);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->file_name, "new_file.txt");
    // The argument of request_new_text_file is passed on as edit_after_create: true for Shift+F4,
    // false for the toolbar command.
    EXPECT_TRUE(file->edit_after_create);
    ui_language_flag = 0;
    request_new_folder(app);
    EXPECT_EQ(std::get<dialog::NewFolder>(*app.dialog).folder_name, "Nouveau dossier");
    request_new_text_file(app, false);
    EXPECT_EQ(std::get<dialog::NewFile>(*app.dialog).file_name, "nouveau_fichier.txt");
    EXPECT_FALSE(std::get<dialog::NewFile>(*app.dialog).edit_after_create);
}

// The two ways to make a text file differ in a remote tab. With true the request ends in a status
// text and no dialog, with false it opens the dialog as in a local tab.
TEST_F(ClipboardTest, ShiftF4InARemoteTabOnlySaysLocalFolderOnly) {
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    make_left_remote(server);
    request_new_text_file(app, true);
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(status_text(), "Shift+F4: local folder only.");
    ui_language_flag = 0;
    request_new_text_file(app, true);
    EXPECT_EQ(status_text(), "Maj+F4 : uniquement pour un dossier local.");
    request_new_text_file(app, false);  // the toolbar's New file
    ASSERT_TRUE(app.dialog);
    EXPECT_TRUE(std::holds_alternative<dialog::NewFile>(*app.dialog));
}

// Tries two items, none and one. The first two give the same alert, and the third opens the dialog
// with the present name filled in.
TEST_F(ClipboardTest, RenameNeedsExactlyOneItem) {
    left_tab().selection = {left_ / "a.txt", left_ / "b.txt"};
    request_rename(app);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Rename");
    EXPECT_EQ(alert()->message, "Select a single item to rename.");
    ui_language_flag = 0;
    tab_navigate_to(left_tab(), left_ / "dir", false);
    left_tab().cursor = 0;  // ".." and nothing selected
    request_rename(app);
    EXPECT_EQ(alert()->title, "Renommer");
    EXPECT_EQ(alert()->message, "Selectionnez un seul element a renommer.");
    tab_navigate_to(left_tab(), left_, false);
    left_tab().selection = {left_ / "c.txt"};
    // The French alert is still open at this point and is replaced by the rename dialog.
    request_rename(app);
    const auto* r = std::get_if<dialog::Rename>(&*app.dialog);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->target, left_ / "c.txt");
    EXPECT_EQ(r->new_name, "c.txt");
}

// The targets are the selection, or the cursor row when nothing is selected. The permanent flag
// follows the argument in a local tab and is forced to true in a remote one.
TEST_F(ClipboardTest, DeleteOpensTheConfirmationPermanentInRemoteTabs) {
    left_tab().cursor = row_of(left_tab(), "a.txt");
    request_delete(app, false);  // the cursor row
    const auto* d = std::get_if<dialog::ConfirmDelete>(&*app.dialog);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->targets.size(), 1u);
    EXPECT_FALSE(d->permanent);
    select_three();
    request_delete(app, true);
    // Fetched again because the request put a new dialog in place, which leaves the old pointer
    // stale.
    d = std::get_if<dialog::ConfirmDelete>(&*app.dialog);
    EXPECT_EQ(d->targets.size(), 3u);
    EXPECT_TRUE(d->permanent);
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    write_file(server / "r.txt", "r");
    make_left_remote(server);
    left_tab().selection = {left_tab().path / "r.txt"};
    // Asks for an ordinary delete, yet the dialog below must say permanent.
    request_delete(app, false);
    d = std::get_if<dialog::ConfirmDelete>(&*app.dialog);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->permanent);
    // No item: nothing.
    app.dialog.reset();
    left_tab().selection.clear();
    // Clearing the selection is not enough, since the cursor row would then be the target. Without
    // rows there is nothing to fall back on.
    left_tab().entries.clear();
    request_delete(app, false);
    EXPECT_FALSE(app.dialog);
}

TEST_F(ClipboardTest, BatchRenameOpensWithThePreviewComputed) {
    select_three();
    request_batch_rename(app);
    const auto* b = std::get_if<dialog::BatchRename>(&*app.dialog);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->state.paths.size(), 3u);
    // One preview row per path is there as soon as the dialog opens, before the user edits a
    // field.
    EXPECT_EQ(b->state.rows.size(), 3u);
    EXPECT_EQ(b->state.start, 1u);
    EXPECT_EQ(b->state.digits, 2u);
    EXPECT_EQ(b->state.number_position, NumberPosition::After);
    // Ctrl+M with the cursor on ".." and nothing selected does nothing.
    app.dialog.reset();
    tab_navigate_to(left_tab(), left_ / "dir", false);
    left_tab().cursor = 0;
    request_batch_rename(app);
    EXPECT_FALSE(app.dialog);
}

}  // namespace
}  // namespace tf::itest
