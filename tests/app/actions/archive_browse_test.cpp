// Browsing zip and 7z files as read-only folders: entering, the rows, the path text,
// leaving, the virtual roots, failures, and opening members, on fixtures made by the
// archive tools.
#include <algorithm>
#include <set>

#include "app/actions/enter_archive.h"
#include "app/actions/open_entry.h"
#include "pane/navigation.h"
#include "support/archive_fixtures.h"
#include "support/interactions_support.h"

namespace tf::itest {
namespace {

using test::read_file;
using test::write_file;

// In 100-nanosecond ticks since 1601. The seconds value 58 is even, so the time fits the
// two-second steps of a zip's DOS time field.
constexpr FileTime kMay6 = 133594767580000000ull;  // 2024-05-06 13:45:58 UTC

// Fills the left folder with real archives and with files that only look like archives, then
// offers helpers that drive the left tab. Entering an archive is asynchronous, so a test calls
// settle() before it looks at rows or alerts that come from reading the index.
class ArchiveBrowse : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        for (const char* name : {"tree.zip", "photos.7Z", "methods.zip", "zstd_xz.zip", "secret.zip"})
            fs::copy_file(test::archive_fixtures() / name, left_ / name);
        // The same bytes as tree.zip. Only the upper-case extension differs, which the test of
        // extension case needs.
        fs::copy_file(test::archive_fixtures() / "tree.zip", left_ / "Report.ZIP");
        // A lower-case copy under a name of its own: a Windows folder holds photos.7Z and
        // photos.7z as one name.
        fs::copy_file(test::archive_fixtures() / "photos.7Z", left_ / "album.7z");
        // The whole name is the extension, so this one must be treated as a plain file and not as
        // an archive.
        write_file(left_ / ".zip", "a file named .zip");
        write_file(left_ / "data.tar.gz", "not browsed");
        // The extension passes the name check, so the failure comes later, when the index is read.
        write_file(left_ / "broken.zip", "this is no zip");
        fs::create_directories(left_ / "sub");
        // The files were written behind the tab's back. Without the reload the listing would not
        // hold them and row_of() could not find them.
        reload(PaneSide::Left);
    }
    // Gives the left tab a history: into "sub" and back to the folder by navigation.
    void go_to_sub_and_back() {
        tab_navigate_to(left_tab(), left_ / "sub", false);
        tab_navigate_to(left_tab(), left_, false);
    }
    // A failed ASSERT here returns from this helper alone; the calling test is marked as failed
    // but runs on.
    void settle() { ASSERT_TRUE(test::wait_archive_work(app)); }
    // Starts the entry and waits for its end. A true result from enter_archive means that an
    // attempt began, not that it worked: broken.zip also gives true and then raises an alert.
    void enter(const char* name) {
        app.active_side = PaneSide::Left;
        ASSERT_TRUE(enter_archive(app, PaneSide::Left, left_ / name));
        settle();
    }
    // Goes one step down from the current path, so nested folders take one call per level. No
    // settle() follows, as moves inside an entered archive are answered from the index already
    // read.
    void go(std::string_view inner) {
        Tab& t = left_tab();
        tab_navigate_to(t, path_join(t.path, inner), false);
    }
    // The rows without the parent row: folders and files by name.
    std::multiset<std::string> folders() {
        // A multiset keeps equal names apart, so the two dup.txt rows of tree.zip count as two. A
        // plain set would hide a lost duplicate.
        std::multiset<std::string> out;
        for (const RowView e : left_tab().entries)
            if (e.is_dir && !e.is_parent) out.emplace(e.name);
        return out;
    }
    std::multiset<std::string> files() {
        std::multiset<std::string> out;
        for (const RowView e : left_tab().entries)
            if (!e.is_dir) out.emplace(e.name);
        return out;
    }
    // Gives a copy of the first row with this name, or nullopt when there is none, so a test can
    // assert that the row exists before it reads its fields.
    std::optional<FileEntry> row(std::string_view name) {
        for (const RowView e : left_tab().entries)
            if (e.name == name) return e.entry();
        return std::nullopt;
    }
};

TEST_F(ArchiveBrowse, ZipAnd7zOfAnyCaseEnterOtherNamesDoNot) {
    app.config.show_hidden = true;  // ".zip" is a row
    for (const char* name : {"Report.ZIP", "photos.7Z"}) {
        // Each round needs a fresh pane: the round before left its tab inside an archive, and such
        // a tab refuses to enter another one.
        app.panes[0] = new_pane(left_, false);
        left_tab().cursor = row_of(left_tab(), name);
        activate_entry(app, PaneSide::Left);  // ArrowRight
        settle();
        EXPECT_TRUE(left_tab().archive) << name;
    }
    for (const char* name : {".zip", "data.tar.gz"}) {
        app.panes[0] = new_pane(left_, true);
        left_tab().cursor = row_of(left_tab(), name);
        // For a name that is not browsed, activate_entry must do nothing at all, neither enter nor
        // launch. Launching is left to open_entry_under_cursor below.
        activate_entry(app, PaneSide::Left);
        settle();
        EXPECT_FALSE(left_tab().archive) << name;
        EXPECT_TRUE(launched.empty()) << name;
        open_entry_under_cursor(app, PaneSide::Left);  // Enter opens it
        settle();
        ASSERT_FALSE(launched.empty()) << name;
        EXPECT_EQ(launched.back(), left_ / name);
        launched.clear();
    }
    EXPECT_FALSE(app.dialog);
}

// Checks the tab twice, before and after settle(). The path, the number and the path text change
// at once, while the rows arrive when the index has been read.
TEST_F(ArchiveBrowse, WhileTheIndexIsReadTheTabShowsTheArchiveRootWithoutRows) {
    app.active_side = PaneSide::Left;
    ASSERT_TRUE(enter_archive(app, PaneSide::Left, left_ / "tree.zip"));
    ASSERT_TRUE(left_tab().archive);
    // This is the first attempt in this test, so it has number 1.
    EXPECT_EQ(left_tab().path, archive_virtual_root(1));
    EXPECT_EQ(left_tab().path_text, "tree.zip:\\");
    EXPECT_TRUE(folders().empty());
    EXPECT_TRUE(files().empty());
    settle();
    EXPECT_EQ(folders(), (std::multiset<std::string>{"a", "dir", "docs"}));
}

TEST_F(ArchiveBrowse, RowsComeFromTheNormalisedIndex) {
    enter("tree.zip");
    // "/" builds nothing, "/top.txt" is top.txt, "dir\file.txt" is dir/file.txt, the two
    // dup.txt stay two rows, "a/../b.txt" is b.txt (where extraction writes it), names
    // with a dot are shown.
    EXPECT_EQ(folders(), (std::multiset<std::string>{"a", "dir", "docs"}));
    EXPECT_EQ(files(), (std::multiset<std::string>{".hidden", "b.txt", "dup.txt", "dup.txt", "empty.txt", "top.txt"}));
    ASSERT_TRUE(row("top.txt"));
    EXPECT_EQ(row("top.txt")->size, 3u);
    EXPECT_EQ(row("top.txt")->modified, kMay6);
    // A row's path is the virtual root with the attempt's number, followed by the inner path. It
    // names no file on disk.
    EXPECT_EQ(path_utf8(row("top.txt")->path), "\\ARCHIVE\\1\\top.txt");
    ASSERT_TRUE(row("docs"));
    // A folder row carries size 0 and no time, unlike the file row above.
    EXPECT_EQ(row("docs")->size, 0u);
    EXPECT_FALSE(row("docs")->modified);
    go("a");
    EXPECT_EQ(folders(), (std::multiset<std::string>{"b"}));  // no ".." folder from a/../b.txt
    EXPECT_TRUE(files().empty());
    go("b");
    EXPECT_EQ(files(), (std::multiset<std::string>{"c.txt"}));
    EXPECT_EQ(row("c.txt")->size, 4u);
    // Two steps up lead from a\b to a and from there to the root. A third would leave the archive.
    tab_go_parent(left_tab(), false);
    tab_go_parent(left_tab(), false);
    go("docs");
    EXPECT_EQ(files(), (std::multiset<std::string>{"x.txt"}));
    EXPECT_TRUE(folders().empty());
    tab_go_parent(left_tab(), false);
    go("dir");
    EXPECT_EQ(files(), (std::multiset<std::string>{"file.txt"}));
}

TEST_F(ArchiveBrowse, PathTextNamesTheArchiveAndTheInnerFolder) {
    enter("album.7z");
    EXPECT_EQ(left_tab().path_text, "album.7z:\\");
    go("2019");
    go("summer");
    EXPECT_EQ(left_tab().path_text, "album.7z:\\2019\\summer");
    EXPECT_EQ(files(), (std::multiset<std::string>{"beach.txt"}));
    // The title is the innermost folder's name alone, while the path text holds the full inner
    // path.
    EXPECT_EQ(tab_title(left_tab()), "summer");
}

TEST_F(ArchiveBrowse, BackDoesNothingRightAfterEnteringAndLeavingEmptiesTheHistories) {
    // Gives the tab a history from before the entry. Otherwise the Back check below would pass
    // simply because there was nowhere to go.
    go_to_sub_and_back();
    ASSERT_FALSE(left_tab().back.empty());
    enter("tree.zip");
    // The earlier visits to real folders must not be reachable from inside the archive, so the
    // path stays at the root.
    tab_go_back(left_tab(), false);
    EXPECT_EQ(left_tab().path, archive_virtual_root(1));
    EXPECT_EQ(tab_title(left_tab()), "tree.zip");
    // Going into docs and up again fills the archive's own Back history. The checks after leaving
    // then show that this is emptied too, along with the history from before the entry.
    go("docs");
    tab_go_parent(left_tab(), false);
    ASSERT_FALSE(left_tab().back.empty());
    // The parent command at the root leaves.
    tab_go_parent(left_tab(), false);
    EXPECT_FALSE(left_tab().archive);
    EXPECT_TRUE(paths_equal(left_tab().path, left_));
    EXPECT_TRUE(left_tab().back.empty());
    EXPECT_TRUE(left_tab().forward.empty());
    EXPECT_EQ(left_tab().cursor, 0u);
    // The ".." row at the root leaves as well.
    enter("tree.zip");
    go("docs");
    left_tab().cursor = 0;
    ASSERT_TRUE(left_tab().entries[0].is_parent);
    open_entry_under_cursor(app, PaneSide::Left);
    // The first Enter on the parent row goes from docs to the root. The number is 2 because this
    // is the second entry in the test. The next Enter leaves the archive.
    EXPECT_EQ(left_tab().path, archive_virtual_root(2));
    left_tab().cursor = 0;
    open_entry_under_cursor(app, PaneSide::Left);
    EXPECT_FALSE(left_tab().archive);
    EXPECT_TRUE(left_tab().back.empty());
    EXPECT_TRUE(left_tab().forward.empty());
}

// Follows the counter, which holds the next number to give out. tree.zip takes 1, broken.zip takes
// 2 although it fails, tree.zip takes 3, and the counter then stands at 4. The call refused at the
// end takes no number.
TEST_F(ArchiveBrowse, EveryAttemptTakesANumberFailedOnesToo) {
    enter("tree.zip");
    EXPECT_EQ(left_tab().path, archive_virtual_root(1));
    tab_go_parent(left_tab(), false);
    enter("broken.zip");
    ASSERT_TRUE(alert());
    app.dialog.reset();
    enter("tree.zip");
    EXPECT_EQ(left_tab().path, archive_virtual_root(3));
    EXPECT_EQ(app.archive_browse_counter, 4u);
    // A tab that browses an archive never enters a second one.
    EXPECT_FALSE(enter_archive(app, PaneSide::Left, left_ / "photos.7Z"));
    EXPECT_EQ(app.archive_browse_counter, 4u);
}

// Sets filter, selection, cursor and history to values that differ from a fresh tab, so that a
// failed entry which rebuilt the tab instead of restoring it would be noticed.
TEST_F(ArchiveBrowse, AFailedEntryAlertsAndLeavesTheTabAsItWas) {
    struct Case {
        const char* name;
        const char* message_part;
    };
    const Case cases[] = {{"broken.zip", "not a zip archive"}, {"secret.zip", "encrypted member \"plain.txt\""}};
    for (const Case& c : cases) {
        // Removes the alert of the round before, so the one checked below belongs to this case.
        app.dialog.reset();
        go_to_sub_and_back();
        Tab& t = left_tab();
        t.filter = "zip";
        t.selection = {left_ / "tree.zip"};
        t.cursor = 2;
        // Copies, not references: the comparison needs the state from before the attempt, and t
        // keeps referring to the live tab.
        const Listing rows = t.entries;
        const auto back = t.back;
        const std::string path_text = t.path_text;
        enter(c.name);
        ASSERT_TRUE(alert()) << c.name;
        EXPECT_EQ(alert()->title, "Cannot open the archive");
        EXPECT_NE(alert()->message.find(c.message_part), std::string::npos) << alert()->message;
        EXPECT_FALSE(t.archive);
        EXPECT_TRUE(paths_equal(t.path, left_));
        EXPECT_EQ(t.entries, rows);
        EXPECT_EQ(t.back, back);
        EXPECT_EQ(t.filter, "zip");
        EXPECT_EQ(t.cursor, 2u);
        EXPECT_EQ(t.selection.size(), 1u);
        EXPECT_EQ(t.path_text, path_text);
    }
    ui_language_flag = 0;
    // The English alert for secret.zip is still open here. The French title shows that a new alert
    // has taken its place.
    enter("broken.zip");
    EXPECT_EQ(alert()->title, "Ouverture de l'archive impossible");
}

// Each file holds the bytes of a complete zip, so a refusal can come only from the name. It must
// also not fall through to the launcher, which is what Enter does with other files that are not
// browsed.
TEST_F(ArchiveBrowse, APartOfAMultiVolumeSetAlertsAndIsNotOpenedElsewhere) {
    for (const char* name : {"photos.7z.001", "tree.zip.001", "tree.z01"}) {
        SCOPED_TRACE(name);
        fs::copy_file(test::archive_fixtures() / "tree.zip", left_ / name);
        reload(PaneSide::Left);
        app.dialog.reset();
        Tab& t = left_tab();
        t.cursor = row_of(t, name);
        const Listing rows = t.entries;
        open_entry_under_cursor(app, PaneSide::Left);  // Enter
        settle();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title, "Cannot open the archive");
        EXPECT_EQ(alert()->message, "Multi-volume archives are not supported.");
        EXPECT_FALSE(left_tab().archive);
        EXPECT_TRUE(paths_equal(left_tab().path, left_));
        EXPECT_EQ(left_tab().entries, rows);
        EXPECT_TRUE(launched.empty());
    }
}

// Opens members packed in different ways and compares the launched copy with the expected bytes.
// Empty members are included, since they must still produce a file.
TEST_F(ArchiveBrowse, MembersOpenByteExactFromTheirCopies) {
    struct Case {
        const char* archive;
        const char* member;
        const char* payload;  // fixture file holding the bytes, or null for `text`
        const char* text;
    };
    const Case cases[] = {
        {"photos.7Z", "\xc3\xa9t\xc3\xa9.txt", nullptr, "summer"},
        {"photos.7Z", "empty.txt", nullptr, ""},
        {"tree.zip", "empty.txt", nullptr, ""},
        {"zstd_xz.zip", "zstd.bin", "zstd.payload", nullptr},
        {"zstd_xz.zip", "xz.bin", "xz.payload", nullptr},
        {"methods.zip", "bzip2.bin", "methods.payload", nullptr},
    };
    for (const Case& c : cases) {
        // Takes the left pane out of the archive of the round before, so the next enter() is
        // accepted.
        app.panes[0] = new_pane(left_, false);
        launched.clear();
        enter(c.archive);
        ASSERT_TRUE(left_tab().archive) << c.archive;
        left_tab().cursor = row_of(left_tab(), c.member);
        open_entry_under_cursor(app, PaneSide::Left);
        settle();
        ASSERT_EQ(launched.size(), 1u) << c.member << (alert() ? alert()->message : "");
        // The copy's path depends on the member's name and not on its archive. Both empty.txt
        // cases therefore use the same path, and the second open meets the copy left by the first.
        EXPECT_EQ(launched[0], private_dir() / "tarnwickfiler_open" / path_from_utf8(c.member));
        const std::string want = c.payload ? read_file(test::archive_fixtures() / c.payload) : std::string(c.text);
        // Comparing inside EXPECT_TRUE makes a failure print the member's name instead of the
        // binary content.
        EXPECT_TRUE(read_file(launched[0]) == want) << c.member;
        EXPECT_TRUE(fs::is_regular_file(launched[0]));
    }
    EXPECT_FALSE(app.dialog);
}

// Opens a good member first and then a damaged one of the same name. Both have the same target
// path, so a careless extraction would destroy the first copy.
TEST_F(ArchiveBrowse, ADamagedMemberAlertsAndLeavesTheEarlierCopyWhole) {
    enter("methods.zip");
    left_tab().cursor = row_of(left_tab(), "stored.bin");
    open_entry_under_cursor(app, PaneSide::Left);
    settle();
    ASSERT_EQ(launched.size(), 1u);
    const std::string good = read_file(launched[0]);
    // The same archive with one byte of the stored member's data changed.
    std::string bytes = read_file(left_ / "methods.zip");
    // A zip's local header has 30 fixed bytes and the name stored.bin adds 10, so the data starts
    // at byte 40 if this is the first member and has no extra field. Byte 1000 of the data gets
    // its lowest bit flipped. Length and headers stay valid, and only the CRC can tell.
    bytes[40 + 1000] = static_cast<char>(bytes[40 + 1000] ^ 1);
    app.panes[0] = new_pane(left_, false);
    fs::create_directories(left_ / "bad");
    // The same file name in another folder keeps the good archive in place.
    write_file(left_ / "bad" / "methods.zip", bytes);
    ASSERT_TRUE(enter_archive(app, PaneSide::Left, left_ / "bad" / "methods.zip"));
    settle();
    left_tab().cursor = row_of(left_tab(), "stored.bin");
    open_entry_under_cursor(app, PaneSide::Left);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot extract");
    EXPECT_EQ(alert()->message, "CRC-32 mismatch in member \"stored.bin\"");
    // Still the one launch from the good archive: a member that fails its check is never handed to
    // the launcher.
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_TRUE(read_file(private_dir() / "tarnwickfiler_open" / "stored.bin") == good);
    // Nothing half-written is left beside it.
    std::size_t files_there = 0;
    for (const auto& e : fs::directory_iterator(private_dir() / "tarnwickfiler_open")) {
        (void)e;
        ++files_there;
    }
    // One file is the earlier stored.bin. A temporary file left by the failed extraction would
    // make it two.
    EXPECT_EQ(files_there, 1u);
}

}  // namespace
}  // namespace tf::itest
