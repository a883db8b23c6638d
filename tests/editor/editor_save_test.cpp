// Saving from the editor: the disk-conflict test, failures that keep everything, the
// question before a save that changes the text, reload, and the send-back of a remote file.
#include <filesystem>

#include "app/actions/editor_actions.h"
#include "editor_save_fixture.h"
#include "remote/remote_connect.h"

namespace tf::itest {
namespace {

using test::write_file;

TEST_F(EditorSaveTest, SavesInTheFileFormAndClearsTheUnsavedMark) {
    write_file(left_ / "a.txt", "one\r\ntwo\r\n");
    open(left_ / "a.txt");
    // The editor's text uses LF alone; the CRLF form found at opening is put back by the save.
    type("one\nthree\n");
    save_editor_tab(app);
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(read_file(left_ / "a.txt"), "one\r\nthree\r\n");
    EXPECT_FALSE(ed().unsaved_changes);
    // The size is counted in bytes on disk: "one" and "three" with their two CRLF pairs make 5 + 7
    // = 12, against 10 characters in the editor.
    EXPECT_EQ(ed().disk_size, 12u);
    EXPECT_TRUE(leftovers(left_).empty());
    // A second save right away finds the stamp it wrote: no conflict.
    type("x\n");
    save_editor_tab(app);
    EXPECT_FALSE(ed().disk_conflict);
    EXPECT_EQ(read_file(left_ / "a.txt"), "x\r\n");
}

// Another program rewrote the file to the same size: only the time differs.
TEST_F(EditorSaveTest, ChangedOnDiskShowsTheConflictAndOverwriteWrites) {
    write_file(left_ / "a.txt", "abc");
    open(left_ / "a.txt");
    write_file(left_ / "a.txt", "xyz");
    // The time is pushed forward explicitly because two writes in quick succession can get the
    // same timestamp on a coarse file clock, and the size is 3 bytes both times.
    fs::last_write_time(left_ / "a.txt", fs::last_write_time(left_ / "a.txt") + std::chrono::seconds(5));
    type("mine");
    save_editor_tab(app);
    ASSERT_TRUE(ed().disk_conflict);
    // The pair describes the two sides of the conflict: first the file as it was opened, with its
    // time and size, then the file as it is on disk now.
    EXPECT_TRUE(ed().disk_conflict->first.starts_with("opened at ")) << ed().disk_conflict->first;
    EXPECT_TRUE(ed().disk_conflict->first.ends_with(" - 3 B"));
    EXPECT_TRUE(ed().disk_conflict->second.starts_with("on disk at "));
    EXPECT_EQ(read_file(left_ / "a.txt"), "xyz");
    EXPECT_TRUE(ed().unsaved_changes);

    // Until this request is applied, the save has written nothing and the text is still unsaved.
    // Overwriting then goes ahead despite the changed stamp and clears both the conflict and the
    // unsaved mark.
    EditorRequests rq;
    rq.overwrite = true;
    apply_editor_requests(app, rq);
    EXPECT_EQ(read_file(left_ / "a.txt"), "mine");
    EXPECT_FALSE(ed().disk_conflict);
    EXPECT_FALSE(ed().unsaved_changes);
}

TEST_F(EditorSaveTest, ReloadTakesTheDiskContentOrARefusal) {
    write_file(left_ / "a.txt", "abc");
    open(left_ / "a.txt");
    const auto first_widget = ed().text_widget_id;
    write_file(left_ / "a.txt", "from disk\n");
    type("mine");
    EditorRequests rq;
    rq.reload = true;
    apply_editor_requests(app, rq);
    EXPECT_EQ(ed().text, "from disk\n");
    EXPECT_FALSE(ed().unsaved_changes);
    // ImGui keeps a text field's editing state under its id, so a new id makes the field start
    // from the reloaded text rather than from what was typed before.
    EXPECT_NE(ed().text_widget_id, first_widget);
    EXPECT_EQ(ed().disk_size, 10u);

    // One byte over the limit is enough for a refusal. The reload succeeds in reading the
    // situation but ends in the too-large state, and the conflict planted on the next line must
    // not outlive it.
    write_file(left_ / "a.txt", std::string(kEditorMaxFileSize + 1, 'a'));
    ed().disk_conflict = std::pair<std::string, std::string>{"a", "b"};
    apply_editor_requests(app, rq);
    EXPECT_TRUE(std::holds_alternative<EditorTooLarge>(ed().load_status));
    EXPECT_FALSE(ed().disk_conflict);

    // A missing file is a failure rather than a refusal, so the third use of the same request
    // reports it in an alert.
    fs::remove(left_ / "a.txt");
    apply_editor_requests(app, rq);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot reload");
}

TEST_F(EditorSaveTest, DeletedFileGivesCannotSaveAndKeepsTheText) {
    write_file(left_ / "a.txt", "abc");
    open(left_ / "a.txt");
    type("mine");
    fs::remove(left_ / "a.txt");
    save_editor_tab(app);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot save");
    // Code 2 means "file not found" both as a POSIX errno and as a Windows error, so the check
    // holds on either system. The save must not recreate the deleted file.
    EXPECT_NE(alert()->message.find("os error 2"), std::string::npos) << alert()->message;
    EXPECT_TRUE(ed().unsaved_changes);
    EXPECT_EQ(ed().text, "mine");
    EXPECT_FALSE(fs::exists(left_ / "a.txt"));
}

TEST_F(EditorSaveTest, LossySaveAsksFirst) {
    // A lone E9 byte is not valid UTF-8, so the decoder falls back to Windows-1252, where it is
    // "é".
    write_file(left_ / "w.txt", "caf\xE9");
    open(left_ / "w.txt");
    ASSERT_EQ(ed().loaded->encoding, TextEncoding::Windows1252);
    // The "é" still fits Windows-1252 as E9; the arrow U+2192 does not, which gives exactly one
    // unwritable character. Hexadecimal 2192 is 8594 in decimal, hence the code written after the
    // confirmation.
    type("caf\xC3\xA9 \xE2\x86\x92");
    save_editor_tab(app);
    ASSERT_TRUE(ed().lossy_save);
    EXPECT_EQ(ed().lossy_save->unwritable, 1u);
    EXPECT_EQ(read_file(left_ / "w.txt"), "caf\xE9");
    EditorRequests rq;
    rq.save_anyway = true;
    apply_editor_requests(app, rq);
    EXPECT_EQ(read_file(left_ / "w.txt"), "caf\xE9 &#8594;");
    EXPECT_FALSE(ed().lossy_save);
    EXPECT_FALSE(ed().unsaved_changes);

    // Replacements of unreadable bytes are kept only after the same question.
    write_file(left_ / "u.txt",
               "\xEF\xBB\xBF"
               "a\xFF");
    // The byte order mark settles the encoding as UTF-8, so the invalid FF is not reinterpreted
    // but decoded to U+FFFD and counted as one replacement. Saving anyway writes it as EF BF BD,
    // after the same mark.
    open(left_ / "u.txt");
    type(ed().text + "b");
    save_editor_tab(app);
    ASSERT_TRUE(ed().lossy_save);
    EXPECT_EQ(ed().lossy_save->replacements, 1u);
    EXPECT_EQ(read_file(left_ / "u.txt"),
              "\xEF\xBB\xBF"
              "a\xFF");
    // The request still carries save_anyway from the first half of the test.
    apply_editor_requests(app, rq);
    EXPECT_EQ(read_file(left_ / "u.txt"),
              "\xEF\xBB\xBF"
              "a\xEF\xBF\xBD"
              "b");
}

TEST_F(EditorSaveTest, ReadOnlyAndRefusedFilesAreNeverWritten) {
    write_file(left_ / "r.txt", "abc");
    fs::permissions(left_ / "r.txt", fs::perms::owner_read | fs::perms::group_read);
    open(left_ / "r.txt");
    EXPECT_TRUE(ed().read_only);
    EXPECT_EQ(ed().read_only_reason, "read-only attribute (R)");
    ed().text = "changed";
    save_editor_tab(app);
    // Saving a read-only file is a silent no-op: neither a write nor a dialog.
    EXPECT_EQ(read_file(left_ / "r.txt"), "abc");
    EXPECT_FALSE(app.dialog);

    // "Remove attribute" gives the owner the write permission back.
    EditorRequests rq;
    rq.remove_attribute = true;
    apply_editor_requests(app, rq);
    EXPECT_FALSE(ed().read_only);
    EXPECT_FALSE(ed().read_only_reason);
    EXPECT_TRUE((fs::status(left_ / "r.txt").permissions() & fs::perms::owner_write) != fs::perms::none);
}

// A file with NUL characters past the sniffed part loads, but read-only: the text field
// would cut it at the first NUL.
TEST_F(EditorSaveTest, TextWithNulIsReadOnly) {
    std::string bytes(70000, 'a');
    // The position matters: a NUL near the start makes the file count as binary and be refused,
    // whereas this one is found only after the file has been accepted as text.
    bytes[69000] = '\0';
    write_file(left_ / "n.txt", bytes);
    open(left_ / "n.txt");
    ASSERT_TRUE(ed().is_loaded());
    EXPECT_TRUE(ed().read_only);
    ASSERT_TRUE(ed().read_only_reason);
    EXPECT_NE(ed().read_only_reason->find("NUL"), std::string::npos);
}

TEST_F(EditorSaveTest, OpeningAnotherFileWaitsBehindTheClosePrompt) {
    write_file(left_ / "a.txt", "a");
    write_file(left_ / "b.txt", "b");
    open(left_ / "a.txt");
    type("changed");
    // With unsaved text, the request is parked in the current editor's pending_open and the close
    // prompt is raised; the file being edited stays in place.
    request_open_in_editor(app, PaneSide::Left, left_ / "b.txt");
    EXPECT_EQ(ed().title, "a.txt");
    EXPECT_EQ(ed().text, "changed");
    EXPECT_TRUE(ed().confirm_close);
    ASSERT_TRUE(ed().pending_open);
    EditorRequests rq;
    rq.discard = true;
    apply_editor_requests(app, rq);
    // Discarding replaces the whole editor state, so from here ed() refers to the newly opened
    // file, which has no pending request of its own.
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(ed().title, "b.txt");
    EXPECT_FALSE(ed().pending_open);
}

// A local folder plays the server, so the tests can read what was uploaded directly from disk.
class EditorSendBackTest : public EditorSaveTest {
protected:
    // The order counts: the file must exist before the left tab becomes remote, and the connector
    // must be in place before opening fetches the file. The last assertion makes sure that the
    // save will take the send-back path.
    void SetUp() override {
        EditorSaveTest::SetUp();
        fs::create_directories(server_);
        write_file(server_ / "r.txt", "remote\n");
        make_left_remote(server_);
        connect_remote_to(server_);
        open_in_editor(app, PaneSide::Left, left_tab().path / "r.txt");
        ASSERT_TRUE(app.editor.has_value()) << (alert() ? alert()->message : "");
        ASSERT_TRUE(std::holds_alternative<EditorOriginRemote>(ed().origin));
    }
    fs::path server_ = root_ / "server";
};

TEST_F(EditorSendBackTest, SuccessUploadsReloadsTheTabAndSaysSo) {
    // This is a borrowed pointer into the tab's connection, so it is usable only while that
    // connection lives.
    auto* listing = dynamic_cast<test::FolderRemoteFs*>(left_tab().remote->connection->fs.get());
    ASSERT_NE(listing, nullptr);
    // Counted before the save, because the upload triggers a fresh listing of the tab that must
    // show up as an increase.
    const std::size_t listed_before = listing->listed.size();
    type("edited\n");
    save_editor_tab(app);
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(read_file(server_ / "r.txt"), "edited\n");
    EXPECT_EQ(read_file(ed().path), "edited\n");
    ASSERT_TRUE(ed().send_back_status);
    EXPECT_TRUE(ed().send_back_status->starts_with("sent back - ")) << *ed().send_back_status;
    // The listing arrives asynchronously; comparing the count before it has finished would race
    // with it.
    ASSERT_TRUE(test::wait_remote_listings(app.panes));
    EXPECT_GT(listing->listed.size(), listed_before);
}

TEST_F(EditorSendBackTest, FailureKeepsTheLocalCopyAndTellsWhere) {
    // Replaced only after SetUp has opened the file through a working connector, so the opening
    // succeeds and the connection made for sending back fails.
    set_remote_connector_for_tests(
        [](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
            return std::unexpected(Error{"connection refused (os error 111)", 111});
        });
    type("edited\n");
    save_editor_tab(app);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot send back to server");
    EXPECT_EQ(alert()->message,
              "connection refused (os error 111)\n\nThe locally edited copy remains available: " + ed().path.string());
    EXPECT_EQ(read_file(ed().path), "edited\n");
    EXPECT_EQ(read_file(server_ / "r.txt"), "remote\n");
    // The unsaved mark follows the local write, which succeeded; the failed upload is reported
    // through the alert and the status text instead.
    EXPECT_FALSE(ed().unsaved_changes);
    EXPECT_EQ(ed().send_back_status, "saved locally; sending back to server failed (see above)");
}

}  // namespace
}  // namespace tf::itest
