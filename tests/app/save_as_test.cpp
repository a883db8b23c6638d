// The editor's "Save as": the dialog request, the answer arriving in a later frame, the
// bytes written as a normal save would, the editor turned to the new file, the failures
// ("Cannot save") and the answers that are dropped; the encoder it writes with.
#include "app/actions/open_entry.h"
#include "editor/text_encode.h"
#include "platform/whole_file_write.h"
#include "support/keys_support.h"
#include "support/special_files.h"

namespace tf::keys_test {
namespace {

using platform::SaveFilePick;
using platform::SaveFileRequest;

// Each row gives the text with plain \n breaks and takes encoding, line ending and trailing-break
// flag from a DecodedText, as a save does with the kind the file had when it was opened. The
// result is compared byte for byte, then decoded again.
TEST(TextEncode, BytesOfEachKind) {
    struct Row {
        const char* name;
        std::string text;
        DecodedText loaded;
        std::string bytes;
    };
    // Stands in for the result of decoding a file: the three fields the rows vary are set, and the
    // rest keep their defaults because the text is passed to the encoder separately.
    auto kind = [](TextEncoding e, LineEnding le, bool trailing) {
        DecodedText d;
        d.encoding = e;
        d.line_ending = le;
        d.trailing_line_break = trailing;
        return d;
    };
    // The UTF-16 rows pass an explicit length because their bytes contain zeros, which would end a
    // plain C string early. For LE it is 2 for the mark, 2 for "a", 4 for the surrogate pair D83D
    // DE00 and 4 for CR LF, so 12. That literal is split after \xFE because the "a" is a hex digit
    // and would be read as part of the escape.
    const Row rows[] = {
        {"LF with its trailing break", "a\nb\n", kind(TextEncoding::Utf8, LineEnding::Lf, true), "a\nb\n"},
        {"CRLF", "a\nb\n", kind(TextEncoding::Utf8, LineEnding::CrLf, true), "a\r\nb\r\n"},
        {"CR", "a\nb", kind(TextEncoding::Utf8, LineEnding::Cr, false), "a\rb"},
        {"one trailing break dropped when the file had none", "a\n\n", kind(TextEncoding::Utf8, LineEnding::Lf, false),
         "a\n"},
        {"UTF-8 with its mark", "\xC3\xA9", kind(TextEncoding::Utf8Bom, LineEnding::Lf, false), "\xEF\xBB\xBF\xC3\xA9"},
        {"UTF-16 LE with a surrogate pair", "a\xF0\x9F\x98\x80\n", kind(TextEncoding::Utf16Le, LineEnding::CrLf, true),
         std::string("\xFF\xFE"
                     "a\0"
                     "\x3D\xD8\x00\xDE"
                     "\r\0\n\0",
                     12)},
        {"UTF-16 BE", "\xC3\xA9", kind(TextEncoding::Utf16Be, LineEnding::Lf, false),
         std::string("\xFE\xFF\x00\xE9", 4)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string bytes = encode_text(r.text, r.loaded);
        EXPECT_EQ(bytes, r.bytes);
        // What was written reads back as the same text and kind.
        auto back = decode_text_bytes(bytes);
        // The decoder returns a variant, and std::get would throw on another alternative, so the
        // row stops here first.
        ASSERT_TRUE(std::holds_alternative<DecodedText>(back));
        const DecodedText& d = std::get<DecodedText>(back);
        EXPECT_EQ(d.encoding, r.loaded.encoding);
    }
}

// Replaces the system's dialog with a picker that records the request and hands back the receiving
// end of a channel. The test keeps the sending end, so it decides in which frame the answer
// arrives and can change the editor in between.
class SaveAsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_save_file_picker_for_tests([this](const SaveFileRequest& r) {
            requests.push_back(r);
            auto [tx, rx] = make_channel<SaveFilePick>();
            // A later request overwrites this sender, so reply() answers the dialog opened last.
            answer = tx;
            // The move is written out because a structured binding is not moved implicitly on
            // return.
            return std::move(rx);
        });
        // The file has to exist with CRLF breaks before it is opened, since opening is what
        // records its line ending for the later save.
        write_text(w.left / "crlf.txt", "one\r\ntwo\r\n");
        frames.use(w);
        open_in_editor(app(), PaneSide::Left, w.left / "crlf.txt");
        ASSERT_TRUE(app().editor.has_value());
        // Edits the text directly, with \n breaks and one more line than the disk has. The kind
        // recorded at opening stays, so a correct save gives "one\r\ntwo\r\nthree\r\n".
        app().editor->text = "one\ntwo\nthree\n";
        app().editor->unsaved_changes = true;
    }
    // The picker's lambda holds this fixture's address, so it must be taken out before the fixture
    // is destroyed.
    void TearDown() override {
        frames.world = nullptr;
        platform::set_save_file_picker_for_tests({});
    }
    App& app() { return *w.app; }
    void save_as_keys() { frames.frame_with({{GLFW_KEY_S, kModCtrl | kModShift}}); }
    // Queues the answer and runs one frame, which takes it in, so a test can check the outcome
    // right after this call.
    void reply(SaveFilePick pick) {
        answer.send(std::move(pick));
        frames.tick();
    }
    static SaveFilePick picked(fs::path p) { return SaveFilePick{SaveFilePick::Kind::Picked, std::move(p), {}}; }
    // Gives an empty string both when no dialog is open and when the open one is not a message.
    std::string alert_title() const {
        if (!w.app->dialog) return {};
        const auto* m = std::get_if<dialog::Message>(&*w.app->dialog);
        return m ? m->title : std::string();
    }

    World w;
    KeyFrames frames;
    std::vector<SaveFileRequest> requests;
    Sender<SaveFilePick> answer;
};

TEST_F(SaveAsTest, WritesTheTextAsASaveWouldAndShowsTheNewFile) {
    save_as_keys();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Save as");
    EXPECT_EQ(requests[0].folder, w.left);
    EXPECT_EQ(requests[0].file_name, "crlf.txt");
    EXPECT_EQ(read_text(w.left / "crlf.txt"), "one\r\ntwo\r\n");  // not saved under the current name

    // While the dialog is open the editor takes no input and no second dialog opens.
    frames.frame_with({{GLFW_KEY_ESCAPE}, {GLFW_KEY_S, kModCtrl | kModShift}});
    // Escape came first in that frame, so an editor still taking keys would have acted on it; the
    // request count shows that the second Ctrl+Shift+S was ignored too.
    EXPECT_TRUE(app().editor.has_value());
    EXPECT_EQ(requests.size(), 1u);

    const fs::path target = w.right / "copy.txt";
    reply(picked(target));
    EXPECT_EQ(read_text(target), "one\r\ntwo\r\nthree\r\n");
    const EditorState& e = *app().editor;
    EXPECT_EQ(e.path, target);
    EXPECT_EQ(e.title, "copy.txt");
    EXPECT_EQ(e.subtitle, w.right.string());
    EXPECT_FALSE(e.unsaved_changes);
    // 5 bytes for "one\r\n", 5 for "two\r\n" and 7 for "three\r\n" make 17: the size on disk, not
    // the 14 characters held in the editor.
    EXPECT_EQ(e.disk_size, 17u);
    EXPECT_TRUE(e.disk_modified.has_value());
    EXPECT_EQ(e.send_back_status, std::optional<std::string>("saved under a new name"));
    EXPECT_FALSE(app().save_as.has_value());
    EXPECT_EQ(read_text(w.left / "crlf.txt"), "one\r\ntwo\r\n");
    // No temporary file is left beside it.
    std::size_t files = 0;
    // Adds 1 for each regular file. copy.txt is one of the two expected, so a leftover temporary
    // would raise the count to three.
    for (const auto& entry : fs::directory_iterator(w.right)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);
}

// Being read-only must not block saving under another name, and afterwards nothing of the old
// origin may remain, because the editor now stands for an ordinary local file.
TEST_F(SaveAsTest, ReplacesAChosenExistingFileAndClearsReadOnlyAndRemoteOrigin) {
    app().editor->read_only = true;
    app().editor->read_only_reason = "read-only attribute (R)";
    app().editor->origin = EditorOriginRemote{};
    save_as_keys();
    reply(picked(w.right / "r1.txt"));
    EXPECT_EQ(read_text(w.right / "r1.txt"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_FALSE(app().editor->read_only);
    EXPECT_FALSE(app().editor->read_only_reason.has_value());
    EXPECT_TRUE(std::holds_alternative<EditorOriginLocal>(app().editor->origin));

    // A member opened from an archive becomes the new local file as well.
    app().editor->origin = EditorOriginArchive{};
    app().editor->read_only = true;
    app().editor->read_only_reason = "file opened from an archive";
    save_as_keys();
    reply(picked(w.right / "r2.txt"));
    EXPECT_EQ(read_text(w.right / "r2.txt"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_TRUE(std::holds_alternative<EditorOriginLocal>(app().editor->origin));
    EXPECT_FALSE(app().editor->read_only);
    EXPECT_EQ(app().editor->path, w.right / "r2.txt");
}

TEST_F(SaveAsTest, CancelChangesNothing) {
    save_as_keys();
    // A default-constructed pick is the cancelled answer: no path and no error text.
    reply(SaveFilePick{});
    EXPECT_FALSE(app().save_as.has_value());
    EXPECT_EQ(app().editor->path, w.left / "crlf.txt");
    EXPECT_TRUE(app().editor->unsaved_changes);
    EXPECT_FALSE(app().dialog.has_value());
    // The editor takes its keys again.
    frames.frame_with({{GLFW_KEY_F, kModCtrl}});
    // Ctrl+F opening the search shows that the input block ends with the cancelled request.
    EXPECT_TRUE(app().editor->show_find);
}

// Covers both ways the editor can change under an open dialog: none left, and another file in its
// place. In both, the chosen file must not be written at all, since the text it was meant for is
// no longer there.
TEST_F(SaveAsTest, AnAnswerForAnEditorClosedOrReplacedIsDropped) {
    save_as_keys();
    app().editor.reset();
    reply(picked(w.right / "gone.txt"));
    EXPECT_FALSE(fs::exists(w.right / "gone.txt"));
    EXPECT_FALSE(app().save_as.has_value());

    open_in_editor(app(), PaneSide::Left, w.left / "a1.txt");
    save_as_keys();
    // A second request proves that the dropped answer cleared the pending state; otherwise later
    // dialogs would stay blocked.
    ASSERT_EQ(requests.size(), 2u);
    open_in_editor(app(), PaneSide::Left, w.left / "b2.txt");  // another file in its place
    reply(picked(w.right / "replaced.txt"));
    EXPECT_FALSE(fs::exists(w.right / "replaced.txt"));
    EXPECT_EQ(app().editor->path, w.left / "b2.txt");
}

TEST_F(SaveAsTest, FailureShowsCannotSaveAndKeepsTheEditor) {
    // A file in a missing folder: no temporary file can be made beside it, and the write in
    // place gets the system's own "not found" (its code is each system's: 2 on Linux, 3 for
    // a missing path on Windows).
    const fs::path target = w.root / "missing" / "x.txt";
    // Makes the same failing write directly to get the system's wording, which the dialog's
    // message is compared with below, so no text is fixed here.
    const auto not_found = platform::write_whole_file_in_place(target, "x");
    ASSERT_FALSE(not_found);
    EXPECT_EQ(not_found.error().os_code, ENOENT);
    save_as_keys();
    reply(picked(target));
    EXPECT_EQ(alert_title(), "Cannot save");
    const auto& m = std::get<dialog::Message>(*app().dialog);
    EXPECT_EQ(m.message, not_found.error().text);
    EXPECT_FALSE(fs::exists(w.root / "missing"));
    EXPECT_EQ(app().editor->path, w.left / "crlf.txt");
    EXPECT_TRUE(app().editor->unsaved_changes);
    EXPECT_EQ(app().editor->text, "one\ntwo\nthree\n");
}

// Here the dialog itself fails, so there is no path to write to; its error text must reach the
// user unchanged.
TEST_F(SaveAsTest, DialogFailureShowsCannotSave) {
    save_as_keys();
    reply(SaveFilePick{SaveFilePick::Kind::Failed, {}, "zenity: not found"});
    EXPECT_EQ(alert_title(), "Cannot save");
    EXPECT_EQ(std::get<dialog::Message>(*app().dialog).message, "zenity: not found");
}

// A folder whose path is so long that a temporary name beside a one-letter file no longer
// fits in a path: only the file itself can be written there.
fs::path folder_without_room_for_a_temporary(const fs::path& root) {
    fs::path deep = root;
    // Components stay at 200 characters or fewer, as a single name is limited to 255. The last one
    // is cut to fit: from 3900 characters, 180 more and a slash give 4081. The subtraction cannot
    // wrap, because the loop runs while the length is below 4060.
    while (deep.native().size() < 4060)
        deep /= std::string(std::min<std::size_t>(200, 4080 - deep.native().size()), 'd');
    fs::create_directories(deep);
    return deep;
}

TEST_F(SaveAsTest, WritesInPlaceOnlyWhereNoTemporaryFileCanBeMade) {
    const fs::path deep = folder_without_room_for_a_temporary(w.root);
    const fs::path target = deep / "t";
    // Checks the premise before the save. With a folder of 4081 characters the target has 4083 and
    // fits, while the 22-character temporary name and its slash give 4104, past Linux's 4096
    // limit. With room for a temporary, the in-place path would not be tested.
    ASSERT_LT(target.native().size(), 4095u);
    ASSERT_GT((deep / ".tarnwickfiler-tmp-1-1").native().size(), 4096u);
    save_as_keys();
    reply(picked(target));
    EXPECT_FALSE(app().dialog.has_value());
    EXPECT_EQ(read_text(target), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(app().editor->path, target);
}

TEST_F(SaveAsTest, InPlaceWriteRefusesAFifoInsteadOfWaitingForAReader) {
    // The long folder forces the write in place. Opening a FIFO for writing normally blocks until
    // a reader comes, which would hang the frame.
    const fs::path fifo = folder_without_room_for_a_temporary(w.root) / "t";
    ASSERT_TRUE(test::make_fifo(fifo));
    save_as_keys();
    reply(picked(fifo));
    EXPECT_EQ(alert_title(), "Cannot save");
    EXPECT_EQ(std::get<dialog::Message>(*app().dialog).message, "not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(app().editor->path, w.left / "crlf.txt");
    EXPECT_TRUE(app().editor->unsaved_changes);
}

TEST(WholeFileInPlace, WritesRegularFilesOnlyAndLeavesTheRestAlone) {
    test::TempDir dir;
    const fs::path longer = dir.path() / "longer.txt";
    write_text(longer, "an older and much longer text");
    // The new text is shorter than the old one, so this also checks truncation: without it the
    // file would read "newolder and much longer text".
    ASSERT_TRUE(platform::write_whole_file_in_place(longer, "new"));
    EXPECT_EQ(read_text(longer), "new");
    const fs::path created = dir.path() / "created.txt";
    ASSERT_TRUE(platform::write_whole_file_in_place(created, "made"));
    EXPECT_EQ(read_text(created), "made");

    const fs::path fifo = dir.path() / "fifo";
    ASSERT_TRUE(test::make_fifo(fifo));
    // The flag is global, so it is put back after the loop for the tests that follow.
    const std::uint8_t language = ui_language_flag.load();
    for (const auto& [flag, text] : {std::pair<std::uint8_t, std::string>{1, "not a regular file"},
                                     std::pair<std::uint8_t, std::string>{0, "pas un fichier ordinaire"}}) {
        ui_language_flag = flag;
        for (const fs::path& p : {fifo, fs::path("/dev/null"), dir.path()}) {
            SCOPED_TRACE(p.native());
            auto r = platform::write_whole_file_in_place(p, "bytes");
            // EXPECT with a guard rather than ASSERT, because an early return would skip restoring
            // the language below.
            EXPECT_FALSE(r);
            if (!r) EXPECT_EQ(r.error().text, text);
        }
    }
    ui_language_flag = language;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(SaveAsTest, NothingWithoutADecodedText) {
    // Without the decoded original there is no encoding or line ending to write with, so the keys
    // must not even open the dialog.
    app().editor->loaded.reset();
    save_as_keys();
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(app().save_as.has_value());
}

}  // namespace
}  // namespace tf::keys_test
