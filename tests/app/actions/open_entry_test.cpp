// Opening entries and the editor record it builds.
#include "app/actions/open_entry.h"

#include "pane/navigation.h"
#include "platform/tcp.h"
#include "remote/remote_connect.h"
#include "support/env_vars.h"
#include "support/interactions_support.h"
#include "support/poll_until.h"
#include "support/special_files.h"

namespace tf::itest {
namespace {

using test::write_file;

// Each case drives an action on the shared app, lets worker results come in with settle(), then
// checks the app state and the launched list. settle() has to stand between action and check,
// because archive indexes and member copies are not ready when the action returns.
class OpenEntryTest : public InteractionTest {
protected:
    // The base SetUp runs first because the paths used here hang off left_. The reload comes last:
    // the listing is read from disk, so files written after it would have no row for cursor_on to
    // find.
    void SetUp() override {
        InteractionTest::SetUp();
        fs::create_directories(left_ / "sub");
        // Fourteen bytes on disk: 5 + 2 + 5 + 2. The editor cases rely on this size and on the
        // CRLF line endings.
        write_file(left_ / "note.txt", "hello\r\nworld\r\n");
        write_file(left_ / "plain.bin", "x");
        // The upper-case extension checks that zip files are recognised whatever the case. The
        // content of inner.zip is plain text, so a case that opens it passes only if nobody tries
        // to read it as an archive.
        make_archive(
            left_ / "pack.ZIP",
            {{"docs/", ""}, {"docs/readme.txt", "inside"}, {"top.txt", "top"}, {"inner.zip", "not really a zip"}});
        reload(PaneSide::Left);
    }
    // Moves the cursor and leaves the selection as it is. The listing must already hold the name,
    // so call reload after creating new files.
    void cursor_on(std::string_view name) { left_tab().cursor = row_of(left_tab(), name); }
    // Archive indexes and member copies come from workers: their results are taken in.
    void settle() { ASSERT_TRUE(test::wait_archive_work(app)); }
};

TEST_F(OpenEntryTest, EnterOnFolderAndParentRowNavigates) {
    cursor_on("sub");
    open_entry_under_cursor(app, PaneSide::Left);
    settle();
    EXPECT_TRUE(paths_equal(left_tab().path, left_ / "sub"));
    ASSERT_FALSE(left_tab().entries.empty());
    EXPECT_TRUE(left_tab().entries[0].is_parent);
    // Row 0 is the ".." row, as checked just above, so this Enter goes back up to left_.
    left_tab().cursor = 0;
    open_entry_under_cursor(app, PaneSide::Left);
    settle();
    EXPECT_TRUE(paths_equal(left_tab().path, left_));
    // The Right arrow does the same on "..".
    cursor_on("sub");
    activate_entry(app, PaneSide::Left);
    settle();
    left_tab().cursor = 0;
    activate_entry(app, PaneSide::Left);
    settle();
    EXPECT_TRUE(paths_equal(left_tab().path, left_));
}

TEST_F(OpenEntryTest, EnterOnEmptyListingDoesNothing) {
    // With no entries, cursor 0 is already past the end of the list. Both actions must check the
    // range before they read the row under the cursor.
    left_tab().entries.clear();
    left_tab().cursor = 0;
    open_entry_under_cursor(app, PaneSide::Left);
    settle();
    activate_entry(app, PaneSide::Left);
    settle();
    EXPECT_TRUE(launched.empty());
    EXPECT_FALSE(app.dialog);
}

TEST_F(OpenEntryTest, LocalFileGoesToTheLauncher) {
    cursor_on("note.txt");
    open_entry_under_cursor(app, PaneSide::Left);
    settle();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], left_ / "note.txt");
    EXPECT_FALSE(app.dialog);
}

TEST_F(OpenEntryTest, LauncherErrorsShowCannotOpen) {
    // With launch_error set the launch fails at once, and the alert has to carry that text word
    // for word.
    launch_error = "xdg-open: No such file or directory (os error 2)";
    open_entry(app, PaneSide::Left, left_ / "note.txt", false);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot open");
    EXPECT_EQ(alert()->message, *launch_error);
    // A failure reported later by the launcher shows in a later frame.
    app.dialog.reset();
    // Stands in for the launcher reporting from outside the frame: the failure waits in the
    // channel until take_launch_failures turns it into an alert. The dialog was cleared before, so
    // the alert found next must come from this message.
    app.launch_failures.first.send(platform::LaunchFailure{left_ / "note.txt", "no method available"});
    take_launch_failures(app);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot open");
    EXPECT_EQ(alert()->message, "no method available");
    // Flag 0 gives the French titles. The old alert is still up here, so the changed title also
    // shows that a new failure replaces it.
    ui_language_flag = 0;
    app.launch_failures.first.send(platform::LaunchFailure{left_ / "note.txt", "x"});
    take_launch_failures(app);
    EXPECT_EQ(alert()->title, "Ouverture impossible");
}

TEST_F(OpenEntryTest, RightArrowOnPlainFileDoesNothingAndBrowsesUpperCaseZip) {
    // A file that is no archive: the Right arrow must neither launch it nor move the tab, whereas
    // Enter would hand a file to the launcher.
    cursor_on("plain.bin");
    activate_entry(app, PaneSide::Left);
    settle();
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(paths_equal(left_tab().path, left_));
    cursor_on("pack.ZIP");
    activate_entry(app, PaneSide::Left);
    settle();
    ASSERT_TRUE(left_tab().archive);
    // The first archive browsed gets number 1 in its virtual path, and the counter then stands at
    // 2, the number for the next one.
    EXPECT_EQ(left_tab().path, archive_virtual_root(1));
    EXPECT_EQ(app.archive_browse_counter, 2u);
    // The folder is expected as "docs", without the trailing slash that its archive entry "docs/"
    // has.
    std::vector<std::string> names;
    for (const auto& e : left_tab().entries) names.emplace_back(e.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "docs"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "top.txt"), names.end());
}

TEST_F(OpenEntryTest, UnreadableArchiveShowsItsOwnAlertAndNothingElse) {
    write_file(left_ / "broken.zip", "this is no zip");
    reload(PaneSide::Left);
    // The name says zip, so browsing is tried first. When the index cannot be read, the tab stays
    // where it was and the file is not passed on to the launcher instead.
    open_entry(app, PaneSide::Left, left_ / "broken.zip", false);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot open the archive");
    EXPECT_FALSE(left_tab().archive);
    EXPECT_TRUE(launched.empty());
}

TEST_F(OpenEntryTest, ArchiveMemberIsCopiedToTheOpenFolderAndLaunched) {
    enter_left_archive(left_ / "pack.ZIP");
    open_entry(app, PaneSide::Left, left_tab().path / "top.txt", false);
    settle();
    // The copy keeps just the file name of the member. Its virtual path means nothing to other
    // programs, so the launcher is given this real file.
    const fs::path copy = private_dir() / "tarnwickfiler_open" / "top.txt";
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], copy);
    EXPECT_EQ(read_file(copy), "top");
    // A member in a folder: the inner name joins with '/'.
    Tab& tab = left_tab();
    // The copies lie flat: docs/readme.txt ends up as readme.txt directly in the open folder, with
    // no docs level. The content "inside" shows that the member was looked up by its full inner
    // name.
    tab_navigate_to(tab, tab.path / "docs", false);
    open_entry(app, PaneSide::Left, tab.path / "readme.txt", false);
    settle();
    EXPECT_EQ(read_file(private_dir() / "tarnwickfiler_open" / "readme.txt"), "inside");
}

// The copies go into the user's private temporary folder, which is the user's alone. Not
// under wine: its SetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION |
// PROTECTED_DACL_SECURITY_INFORMATION, D:P(A;OICI;FA;;;<user>)) answers ERROR_SUCCESS and
// changes nothing: GetNamedSecurityInfoW reads back the list wine makes from the mode bits,
// (A;OICI;FA;;;SY)(A;OICI;FA;;;<user>)(A;OICI;0x1200a9;;;WD), not protected.
TEST_F(OpenEntryTest, WindowsOnly_MemberCopiesGoIntoAFolderOfTheUserAlone) {
    enter_left_archive(left_ / "pack.ZIP");
    open_entry(app, PaneSide::Left, left_tab().path / "top.txt", false);
    settle();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], private_dir() / "tarnwickfiler_open" / "top.txt");
    // The check is on the parent folder, which holds the open folder and the copies in it.
    EXPECT_TRUE(test::private_to_user(private_dir()));
}

TEST_F(OpenEntryTest, ZipInsideAnArchiveIsNotBrowsedButOpened) {
    enter_left_archive(left_ / "pack.ZIP");
    open_entry(app, PaneSide::Left, left_tab().path / "inner.zip", false);
    settle();
    // Browsing inner.zip would have moved the tab to another virtual root. Staying at number 1 and
    // finding a launched copy shows that it went the way of any other member.
    EXPECT_EQ(left_tab().path, archive_virtual_root(1));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], private_dir() / "tarnwickfiler_open" / "inner.zip");
}

TEST_F(OpenEntryTest, SameMemberNameFromTwoArchivesSharesOneCopy) {
    fs::create_directories(right_);
    make_archive(right_ / "a.zip", {{"same.txt", "first"}});
    make_archive(right_ / "b.7z", {{"same.txt", "second"}}, true);
    // Puts a fresh pane on right_ in the left slot, so that the next archive is entered from a
    // real folder. The same is done again below to leave a.zip before b.7z.
    app.panes[0] = new_pane(right_, false);
    enter_left_archive(right_ / "a.zip");
    open_entry(app, PaneSide::Left, left_tab().path / "same.txt", false);
    settle();
    app.panes[0] = new_pane(right_, false);
    enter_left_archive(right_ / "b.7z");
    open_entry(app, PaneSide::Left, left_tab().path / "same.txt", false);
    settle();
    // Both members map to the same path, and the later one wins: the existing copy is overwritten,
    // not reused. A program still showing the first copy has its file changed underneath.
    EXPECT_EQ(read_file(private_dir() / "tarnwickfiler_open" / "same.txt"), "second");
    EXPECT_EQ(launched.size(), 2u);
}

TEST_F(OpenEntryTest, MissingMemberShowsCannotExtract) {
    enter_left_archive(left_ / "pack.ZIP");
    // The path is built by hand and has no row in the listing, so the failure comes from
    // extracting the member and not from finding a row.
    open_entry(app, PaneSide::Left, left_tab().path / "gone.txt", false);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot extract");
    EXPECT_TRUE(launched.empty());
}

TEST_F(OpenEntryTest, UnsafeNamesNeverBecomeLocalFileNames) {
    enter_left_archive(left_ / "pack.ZIP");
    // The last part of this virtual path is "..", which joined to the open folder would name its
    // parent. The title checked below belongs to the writing step: the name is refused as a local
    // file name, and not reported as a missing member, which would read "Cannot extract".
    open_entry(app, PaneSide::Left, fs::path("\\ARCHIVE\\1\\.."), false);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot write temporary file");
    EXPECT_TRUE(launched.empty());
}

TEST_F(OpenEntryTest, PrivateFolderOfAnotherUserIsRefused) {
    fs::create_directories(private_dir());
    // The folder must exist before it can be given away, and changing an owner needs privileges,
    // so an ordinary user skips this case instead of failing it.
    if (!test::give_to_another_user(private_dir())) GTEST_SKIP() << "needs root to give the folder away";
    enter_left_archive(left_ / "pack.ZIP");
    open_entry(app, PaneSide::Left, left_tab().path / "top.txt", false);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot write temporary file");
    EXPECT_NE(alert()->message.find("another user"), std::string::npos) << alert()->message;
    // The refusal has to come before anything is created inside the foreign folder.
    EXPECT_FALSE(fs::exists(private_dir() / "tarnwickfiler_open"));
}

TEST_F(OpenEntryTest, PrivateFolderThatIsALinkIsRefused) {
    fs::create_directories(root_ / "elsewhere");
    // The link and its target both belong to the current user, so an ownership check alone would
    // let them through: the link itself has to be noticed. The link must be made before any member
    // is opened, since create_symlink fails once private_dir() exists.
    fs::create_symlink(root_ / "elsewhere", private_dir());
    enter_left_archive(left_ / "pack.ZIP");
    open_entry(app, PaneSide::Left, left_tab().path / "top.txt", false);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot write temporary file");
    // Looks at the link's target, where a write that followed the link would have ended up.
    EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "tarnwickfiler_open"));
}

TEST_F(OpenEntryTest, RemoteFileIsDownloadedOverANewConnectionAndLaunched) {
    const fs::path server = root_ / "server";
    fs::create_directories(server / "dir");
    write_file(server / "dir" / "r.txt", "remote text");
    make_left_remote(server);
    // From here on, connections are served from the local server folder, so no network is needed.
    connect_remote_to(server);
    Tab& tab = left_tab();
    tab_navigate_to(tab, tab.path / "dir", false);
    open_entry(app, PaneSide::Left, tab.path / "r.txt", false);
    settle();
    // One connection for one opened file. The count is read before the second open below, which
    // may connect again.
    EXPECT_EQ(connections, 1);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], private_dir() / "tarnwickfiler_open" / "r.txt");
    EXPECT_EQ(read_file(launched[0]), "remote text");
    // A zip in a remote tab is downloaded and opened, not browsed.
    write_file(server / "dir" / "z.zip", "zz");
    // The bytes "zz" are no zip, so an attempt to browse them would end in an alert. A second
    // launch with the tab still remote shows that the file was just downloaded.
    open_entry(app, PaneSide::Left, tab.path / "z.zip", false);
    settle();
    EXPECT_TRUE(tab.remote);
    EXPECT_EQ(launched.size(), 2u);
}

TEST_F(OpenEntryTest, RefusedConnectionShowsCannotConnectAndWritesNothing) {
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    write_file(server / "r.txt", "x");
    make_left_remote(server);
    // The real connector, to a loopback port where nothing listens: the system's own refusal
    // follows the client's words (its code is each system's: 111 on Linux, 10061 on Windows).
    const std::uint16_t port = platform::TcpListener::listen_loopback(0).value().port();
    // This direct attempt collects the system's own wording, so the expected alert text can be
    // built from it and need not be spelled out for each platform.
    const auto refused = platform::TcpStream::connect("127.0.0.1", port, std::chrono::seconds(10));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().os_code, ECONNREFUSED);
    // The open action takes host and port from the tab's location, so changing them here is enough
    // to send it to the closed port.
    left_tab().remote->location.host = "127.0.0.1";
    left_tab().remote->location.port = port;
    open_entry(app, PaneSide::Left, left_tab().path / "r.txt", false);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot connect");
    EXPECT_EQ(alert()->message, "Connection error: " + refused.error().text);
    EXPECT_FALSE(fs::exists(private_dir() / "tarnwickfiler_open" / "r.txt"));
    // Replaces the connector with one that fails after the server has answered. Its text must
    // appear unchanged, without the "Connection error: " prefix seen above.
    set_remote_connector_for_tests(
        [](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
            return std::unexpected(Error{"530 Login incorrect.", std::nullopt});
        });
    open_entry(app, PaneSide::Left, left_tab().path / "r.txt", false);
    settle();
    // The earlier alert was not cleared, so the new message is what proves that the second attempt
    // reported its own failure.
    EXPECT_EQ(alert()->message, "530 Login incorrect.");
    EXPECT_TRUE(launched.empty());
}

TEST_F(OpenEntryTest, FailedDownloadShowsCannotDownload) {
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    make_left_remote(server);
    connect_remote_to(server);
    // The connection works and the file is missing on the server, which separates "Cannot
    // download" from "Cannot connect".
    open_entry(app, PaneSide::Left, left_tab().path / "missing.txt", false);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot download");
    EXPECT_TRUE(launched.empty());
}

TEST_F(OpenEntryTest, LinksOpenWhatTheyLeadTo) {
    // Folder links and file links need different calls because Windows fixes the kind of a link
    // when it is created.
    fs::create_directory_symlink(left_ / "sub", left_ / "to_sub");
    fs::create_symlink(left_ / "note.txt", left_ / "to_note");
    reload(PaneSide::Left);
    cursor_on("to_note");
    open_entry_under_cursor(app, PaneSide::Left);
    settle();
    ASSERT_EQ(launched.size(), 1u);
    // The launcher gets the path of the link, not of its target; following it is left to the
    // system.
    EXPECT_EQ(launched[0], left_ / "to_note");
    // A link to a folder is listed as no folder: Enter hands it to the
    // launcher like any file, and the Right arrow does nothing.
    cursor_on("to_sub");
    EXPECT_FALSE(left_tab().entries[left_tab().cursor].is_dir);
    open_entry_under_cursor(app, PaneSide::Left);
    settle();
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1], left_ / "to_sub");
    activate_entry(app, PaneSide::Left);
    settle();
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_TRUE(paths_equal(left_tab().path, left_));
    // F4 on a link to a file edits it; on a link to a folder does nothing (links followed).
    left_tab().selection = {left_ / "to_sub"};
    // The listing calls to_sub no folder, so is_dir cannot decide here: the edit action has to
    // look through the link to see that it leads to a folder.
    edit_entry_under_cursor(app, PaneSide::Left);
    settle();
    EXPECT_FALSE(app.editor);
    // The cursor still stands on to_sub. Opening to_note therefore shows that the selection goes
    // before the cursor.
    left_tab().selection = {left_ / "to_note"};
    edit_entry_under_cursor(app, PaneSide::Left);
    settle();
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(app.editor->title, "to_note");
}

TEST_F(OpenEntryTest, FrenchAlertTitles) {
    // The steps below do not clear the dialog in between. Each expected title differs from the one
    // before, so a step that raised no alert would be caught by the old title.
    ui_language_flag = 0;
    enter_left_archive(left_ / "pack.ZIP");
    open_entry(app, PaneSide::Left, left_tab().path / "gone.txt", false);
    settle();
    EXPECT_EQ(alert()->title, "Extraction impossible");
    open_entry(app, PaneSide::Left, fs::path("\\ARCHIVE\\1\\.."), false);
    settle();
    EXPECT_EQ(alert()->title, "Ecriture temporaire impossible");
    open_in_editor(app, PaneSide::Right, right_ / "none.txt");
    settle();
    EXPECT_EQ(alert()->title, "Edition impossible");
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    // Leaves the archive tab, so that the remote tab is made from a plain local pane.
    app.panes[0] = new_pane(left_, false);
    make_left_remote(server);
    // The FTP connect reaches a loopback port where nothing listens.
    left_tab().remote->location.host = "127.0.0.1";
    left_tab().remote->location.port = platform::TcpListener::listen_loopback(0).value().port();
    open_entry(app, PaneSide::Left, left_tab().path / "r.txt", false);
    settle();
    EXPECT_EQ(alert()->title, "Connexion impossible");
    EXPECT_TRUE(alert()->message.starts_with("Connection error: ")) << alert()->message;
    // The server folder is empty: connecting now succeeds and the missing r.txt fails one stage
    // later, so the title moves on from connection to download.
    connect_remote_to(server);
    open_entry(app, PaneSide::Left, left_tab().path / "r.txt", false);
    settle();
    EXPECT_EQ(alert()->title, "Telechargement impossible");
}

// --- the editor ---

TEST_F(OpenEntryTest, F4EditsOneSelectedFileOnly) {
    cursor_on("note.txt");
    edit_entry_under_cursor(app, PaneSide::Left);
    settle();
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(app.editor->title, "note.txt");
    EXPECT_EQ(app.editor->subtitle, path_utf8(left_));
    // The text in memory uses bare "\n". The CRLF endings and the final line break are remembered
    // in loaded, apart from the text.
    EXPECT_EQ(app.editor->text, "hello\nworld\n");
    ASSERT_TRUE(app.editor->loaded);
    EXPECT_EQ(app.editor->loaded->line_ending, LineEnding::CrLf);
    EXPECT_TRUE(app.editor->loaded->trailing_line_break);
    EXPECT_TRUE(std::holds_alternative<EditorOriginLocal>(app.editor->origin));
    EXPECT_FALSE(app.editor->read_only);
    // The size is that of the file on disk, 14 bytes, and not of the 12 characters held in text
    // after the line endings are reduced.
    EXPECT_EQ(app.editor->disk_size, 14u);
    EXPECT_TRUE(app.editor->disk_modified);
    EXPECT_TRUE(app.editor->focus_text_pending);
    EXPECT_EQ(app.editor_generation, 1u);

    // Cleared so that an editor found after any of the next steps could only have been opened by
    // that step.
    app.editor.reset();
    // Two selected files: nothing.
    left_tab().selection = {left_ / "note.txt", left_ / "plain.bin"};
    edit_entry_under_cursor(app, PaneSide::Left);
    settle();
    EXPECT_FALSE(app.editor);
    // A selected folder: nothing.
    left_tab().selection = {left_ / "sub"};
    edit_entry_under_cursor(app, PaneSide::Left);
    settle();
    EXPECT_FALSE(app.editor);
    // The ".." row under the cursor and nothing selected: nothing.
    tab_navigate_to(left_tab(), left_ / "sub", false);
    // Row 0 inside sub is "..", which must not be taken for a file to edit. The last check also
    // shows that these refusals are silent, with no alert.
    left_tab().cursor = 0;
    edit_entry_under_cursor(app, PaneSide::Left);
    settle();
    EXPECT_FALSE(app.editor);
    EXPECT_FALSE(app.dialog);
}

TEST_F(OpenEntryTest, ReadOnlyLocalFileOpensReadOnly) {
    // Replaces all permission bits with read bits alone, so that no one has write permission.
    fs::permissions(left_ / "note.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    open_in_editor(app, PaneSide::Left, left_ / "note.txt");
    settle();
    ASSERT_TRUE(app.editor);
    EXPECT_TRUE(app.editor->read_only);
    EXPECT_EQ(app.editor->read_only_reason, "read-only attribute (R)");
    ui_language_flag = 0;
    // The reason is stored as finished text when the file is opened, so the file is opened again
    // to get it in the new language.
    open_in_editor(app, PaneSide::Left, left_ / "note.txt");
    settle();
    EXPECT_EQ(app.editor->read_only_reason, "attribut lecture seule (R)");
}

TEST_F(OpenEntryTest, SecondFileReplacesTheRecordWithAFreshWidget) {
    open_in_editor(app, PaneSide::Left, left_ / "note.txt");
    settle();
    // Marks the record with state that must not carry over to the next file. The unsaved_changes
    // flag is among it: open_in_editor replaces the record even when it is set.
    app.editor->find_query = "wor";
    app.editor->show_find = true;
    app.editor->unsaved_changes = true;
    app.editor->focus_text_pending = false;
    // Copied as a value, because the next open replaces the record. A new id gives the text widget
    // a fresh identity, so cursor and scroll state kept under the old one are not picked up; 0 is
    // not accepted as an id.
    const std::uint64_t first_id = app.editor->text_widget_id;
    open_in_editor(app, PaneSide::Left, left_ / "plain.bin");
    settle();
    EXPECT_EQ(app.editor->title, "plain.bin");
    EXPECT_TRUE(app.editor->find_query.empty());
    EXPECT_FALSE(app.editor->show_find);
    EXPECT_FALSE(app.editor->unsaved_changes);
    EXPECT_TRUE(app.editor->focus_text_pending);
    EXPECT_NE(app.editor->text_widget_id, first_id);
    EXPECT_NE(app.editor->text_widget_id, 0u);
}

TEST_F(OpenEntryTest, TooLargeAndNotTextOpenRefusalStates) {
    open_in_editor(app, PaneSide::Left, left_ / "note.txt");
    settle();
    // 9 * 1024 * 1024 is 9,437,184 bytes, above what the editor accepts. The earlier note.txt
    // record makes sure that the refusal clears old text and does not merely start empty.
    write_file(left_ / "big.txt", std::string(9 * 1024 * 1024, 'a'));
    open_in_editor(app, PaneSide::Left, left_ / "big.txt");
    settle();
    ASSERT_TRUE(app.editor);
    ASSERT_TRUE(std::holds_alternative<EditorTooLarge>(app.editor->load_status));
    EXPECT_EQ(std::get<EditorTooLarge>(app.editor->load_status).size, 9u * 1024 * 1024);
    EXPECT_TRUE(app.editor->text.empty());
    EXPECT_FALSE(app.editor->loaded);
    // A refused file leaves the disk fields unset: its real size is found in the EditorTooLarge
    // status, while disk_size stays 0.
    EXPECT_EQ(app.editor->disk_size, 0u);
    EXPECT_FALSE(app.editor->disk_modified);
    EXPECT_FALSE(app.editor->can_save());
    // The explicit length 3 matters: without it the string would end at the zero byte, and the
    // file would hold just "a", which is valid text.
    write_file(left_ / "bin.dat", std::string("a\0b", 3));
    open_in_editor(app, PaneSide::Left, left_ / "bin.dat");
    settle();
    EXPECT_TRUE(std::holds_alternative<EditorNotText>(app.editor->load_status));
    EXPECT_FALSE(app.editor->read_only_reason);
}

TEST_F(OpenEntryTest, UnreadableFileShowsCannotEditAndKeepsTheEditor) {
    open_in_editor(app, PaneSide::Left, left_ / "note.txt");
    settle();
    // An open that cannot read its file must fail before it touches the current record, unlike the
    // too-large and not-text cases, which replace it. Error 2 is "file not found" on both Linux
    // and Windows.
    open_in_editor(app, PaneSide::Left, left_ / "vanished.txt");
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot edit");
    EXPECT_NE(alert()->message.find("os error 2"), std::string::npos);
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(app.editor->title, "note.txt");
}

TEST_F(OpenEntryTest, ArchiveMemberEditsReadOnlyCopyWithArchiveSubtitle) {
    enter_left_archive(left_ / "pack.ZIP");
    left_tab().cursor = row_of(left_tab(), "top.txt");
    edit_entry_under_cursor(app, PaneSide::Left);
    settle();
    ASSERT_TRUE(app.editor);
    // Copies for editing go into a folder of their own, so opening a member of the same name with
    // the launcher does not overwrite the file being edited.
    EXPECT_EQ(app.editor->path, private_dir() / "tarnwickfiler_edit" / "top.txt");
    EXPECT_EQ(app.editor->title, "top.txt");
    // The subtitle names the archive on disk, since the path of the private copy would tell the
    // user nothing about where the file came from.
    EXPECT_EQ(app.editor->subtitle, path_utf8(left_ / "pack.ZIP") + " (archive)");
    EXPECT_TRUE(app.editor->read_only);
    EXPECT_EQ(app.editor->read_only_reason,
              "file opened from an archive: saving is not supported yet for this kind of tab");
    EXPECT_TRUE(std::holds_alternative<EditorOriginArchive>(app.editor->origin));
    EXPECT_EQ(app.editor->text, "top");
    // A folder member of the archive is not edited.
    app.editor.reset();
    left_tab().selection = {left_tab().path / "docs"};
    edit_entry_under_cursor(app, PaneSide::Left);
    settle();
    EXPECT_FALSE(app.editor);
}

TEST_F(OpenEntryTest, RemoteFileEditsACopyWithItsOrigin) {
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    write_file(server / "r.txt", "remote");
    make_left_remote(server);
    connect_remote_to(server);
    open_in_editor(app, PaneSide::Left, left_tab().path / "r.txt");
    settle();
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(app.editor->path, private_dir() / "tarnwickfiler_edit" / "r.txt");
    // The subtitle and the origin are built from the tab's location, not from the local copy. The
    // origin keeps the server path, location and side, and the record is not read-only, unlike a
    // copy from an archive.
    EXPECT_EQ(app.editor->subtitle, "ftp://u@example.test:21/r.txt");
    EXPECT_FALSE(app.editor->read_only);
    const auto* origin = std::get_if<EditorOriginRemote>(&app.editor->origin);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->remote_path, "/r.txt");
    EXPECT_EQ(origin->location.host, "example.test");
    EXPECT_EQ(origin->side, PaneSide::Left);
}

// The real launcher: xdg-open finds a handler in XDG_DATA_HOME that writes a marker.
TEST_F(OpenEntryTest, XdgOpenRunsTheAssociatedApplication) {
    ASSERT_TRUE(platform_has_xdg_open()) << "xdg-open is missing: scripts/setup.sh installs it";
    // An empty hook takes away the one that records launches, so the real launcher runs. The
    // launched list is of no use in this case, and the marker file takes its place.
    platform::set_launch_hook_for_tests({});
    const fs::path apps = root_ / "data" / "applications";
    fs::create_directories(apps);
    const fs::path marker = root_ / "marker";
    const fs::path script = root_ / "handler.sh";
    // The handler writes its first argument to the marker. printf '%s' adds no line break, so the
    // content can be compared exactly with the path.
    write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + path_utf8(marker) + "'\n");
    fs::permissions(script, fs::perms(0755));
    // %f makes the launcher pass one local file path, which reaches the script as "$1".
    write_file(apps / "tf-test.desktop", "[Desktop Entry]\nType=Application\nName=TF test\nExec=" + path_utf8(script) +
                                             " %f\nMimeType=text/plain;\n");
    write_file(apps / "mimeapps.list", "[Default Applications]\ntext/plain=tf-test.desktop\n");
    fs::create_directories(root_ / "cfg");
    write_file(root_ / "cfg" / "mimeapps.list", "[Default Applications]\ntext/plain=tf-test.desktop\n");
    test::set_env_var("DISPLAY", ":999");  // xdg-open's generic path wants a display to be named
    // A bare name starting with a dash could be read as an option. The marker must hold the full
    // path, which shows that the name arrived as a file argument.
    write_file(left_ / "-dash.txt", "text");
    open_entry(app, PaneSide::Left, left_ / "-dash.txt", false);
    settle();
    EXPECT_FALSE(app.dialog) << alert()->message;
    // open_entry does not wait for the handler to run, so the marker is awaited up to the poll
    // limit.
    ASSERT_TRUE(wait_for_path(marker, test::kPollLimit));
    EXPECT_EQ(read_file(marker), path_utf8(left_ / "-dash.txt"));

    // xdg-open failing (no handler for the type) arrives later as "Cannot open".
    write_file(left_ / "x.unknownext", std::string("\x01\x02", 2));
    fs::remove(apps / "mimeapps.list");
    fs::remove(root_ / "cfg" / "mimeapps.list");
    open_entry(app, PaneSide::Left, left_ / "x.unknownext", false);
    settle();
    EXPECT_FALSE(app.dialog);
    // No alert exists right after the open, because xdg-open started properly and fails only once
    // it has run. Its failure waits in the channel, so each poll has to call take_launch_failures
    // before looking for the alert.
    ASSERT_TRUE(test::poll_until([&] {
        take_launch_failures(app);
        return alert().has_value();
    }));
    EXPECT_EQ(alert()->title, "Cannot open");
    EXPECT_FALSE(alert()->message.empty());
}

}  // namespace
}  // namespace tf::itest
