// Applying confirmed dialogs: every action variant on real folders, local and remote,
// with its refusal texts and journal entries.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "app/sessions.h"
#include "shell/modal_slot.h"
#include "support/journal_fixture.h"

namespace tf::jtest {
namespace {

// The refusal's rule, each system's: a '/'-separated one refuses '/' alone, a system of
// drives also the characters, endings and device names its calls do not take as written.
constexpr bool kSlashNames = kLocalPathSyntax == PathSyntax::Slash;
const std::string kRuleEn = kSlashNames ? "is not a valid name: a name cannot be . or .. nor hold /"
                                        : "is not a valid name: a name cannot hold \\ / : * ? \" < > | nor end with a "
                                          "dot or a space, nor be a device name such as CON or NUL";
const std::string kRuleFr = kSlashNames ? "n'est pas un nom valide : un nom ne peut etre ni . ni .. ni contenir /"
                                        : "n'est pas un nom valide : un nom ne peut contenir ni \\ / : * ? \" < > | ni "
                                          "finir par un point ou une espace, ni etre un nom de peripherique comme CON "
                                          "ou NUL";

class ApplyDialog : public JournalTest {
protected:
    std::string cursor_name(PaneSide side) {
        const Tab& tab = active_tab(app.pane(side));
        return tab.cursor < tab.entries.size() ? std::string(tab.entries[tab.cursor].name) : std::string();
    }
};

// Typed names that are refused, and blank names that are dropped without a word.
TEST_F(ApplyDialog, TypedNamesAreTrimmedBlankOnesDroppedAndThoseLeavingTheFolderRefused) {
    write(left_ / "item", "I");
    struct Case {
        std::string name;
        bool refused;  // false: dropped silently
    };
    const std::vector<Case> cases = {{"   ", false}, {"\u3000\t", false}, {"a/b", true},      {"..", true},
                                     {".", true},    {" .. ", true},      {"../escape", true}};
    const std::vector<std::string> titles = {"Cannot create folder", "Cannot create file", "Cannot rename"};
    for (const auto& c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(c.name + " / " + titles[kind]);
            app.dialog.reset();
            if (kind == 0) apply_dialog_result(app, action::NewFolder{c.name, PaneSide::Left});
            if (kind == 1) apply_dialog_result(app, action::NewFile{c.name, PaneSide::Left, false});
            if (kind == 2) apply_dialog_result(app, action::Rename{left_ / "item", c.name, PaneSide::Left});
            ASSERT_EQ(alert().has_value(), c.refused);
            if (c.refused) {
                EXPECT_EQ(alert()->title, titles[kind]);
                EXPECT_TRUE(alert()->message.ends_with(kRuleEn)) << alert()->message;
            }
        }
    }
    EXPECT_TRUE(app.journal.entries.empty());
    EXPECT_EQ(itest::read_file(left_ / "item"), "I");
    EXPECT_FALSE(fs::exists(root_ / "escape"));
    EXPECT_EQ(std::distance(fs::directory_iterator(left_), fs::directory_iterator()), 1);
    ui_language_flag = 0;
    apply_dialog_result(app, action::NewFolder{"a/b", PaneSide::Left});
    EXPECT_EQ(alert()->title, "Creation du dossier impossible");
    EXPECT_EQ(alert()->message, "\u00ab a/b \u00bb " + kRuleFr);
}

// Names a system of drives cannot hold as written (its calls would cut the dot, open the
// device NUL, or take the character as a wildcard or a stream) are refused there before any
// call, by every dialog that makes a name, with nothing made or journaled; a '/'-separated
// system makes them as typed.
TEST_F(ApplyDialog, NamesTheSystemCannotHoldAsWrittenAreRefusedBeforeAnyCall) {
    const std::vector<std::string> names = {"report.", "nul.txt", "CON", "Lpt1.log", "a*b", "why?", "a:b", "x|y"};
    const std::vector<std::string> titles = {"Cannot create folder", "Cannot create file", "Cannot rename",
                                             "Batch rename: errors occurred"};
    for (const std::string& name : names) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(name + " / " + titles[kind]);
            const fs::path item = left_ / ("item" + std::to_string(kind));
            write(item, "I");
            app.dialog.reset();
            const std::size_t journaled = app.journal.entries.size();
            if (kind == 0) apply_dialog_result(app, action::NewFolder{name, PaneSide::Left});
            if (kind == 1) apply_dialog_result(app, action::NewFile{name, PaneSide::Left, false});
            if (kind == 2) apply_dialog_result(app, action::Rename{item, name, PaneSide::Left});
            if (kind == 3) apply_dialog_result(app, action::BatchRename{{{item, name}}, PaneSide::Left});
            if (kSlashNames) {
                EXPECT_FALSE(alert());
                EXPECT_TRUE(fs::exists(left_ / name));
                EXPECT_EQ(app.journal.entries.size(), journaled + 1);
                fs::remove_all(left_ / name);
                continue;
            }
            ASSERT_TRUE(alert());
            EXPECT_EQ(alert()->title, titles[kind]);
            EXPECT_NE(alert()->message.find("\"" + name + "\" " + kRuleEn), std::string::npos) << alert()->message;
            EXPECT_EQ(app.journal.entries.size(), journaled);
            EXPECT_EQ(itest::read_file(item), "I");
            fs::remove(item);
            EXPECT_TRUE(fs::is_empty(left_)) << "nothing made";
        }
    }
}

TEST_F(ApplyDialog, ANewFolderIsMadeSelectedAndJournaled) {
    apply_dialog_result(app, action::NewFolder{"  Photos 2024 ", PaneSide::Right});
    EXPECT_TRUE(fs::is_directory(right_ / "Photos 2024"));
    EXPECT_EQ(cursor_name(PaneSide::Right), "Photos 2024");
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "New folder");
    EXPECT_EQ(last_entry().description, (right_ / "Photos 2024").string());
    EXPECT_EQ(last_entry().id, 1u);
    // The same name again: the alert with the system's own text for a name that exists (its
    // code is each system's: 17 on Linux, 183 on Windows), nothing journaled.
    const auto exists = platform::make_dir(right_ / "Photos 2024");
    ASSERT_FALSE(exists);
    EXPECT_EQ(exists.error().os_code, EEXIST);
    apply_dialog_result(app, action::NewFolder{"Photos 2024", PaneSide::Right});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot create folder");
    EXPECT_EQ(alert()->message, exists.error().text);
    EXPECT_EQ(app.journal.entries.size(), 1u);
}

TEST_F(ApplyDialog, ANewFileIsCreatedEmptyAndAnExistingOneIsLeftAlone) {
    apply_dialog_result(app, action::NewFile{"notes.txt", PaneSide::Left, false});
    ASSERT_TRUE(fs::is_regular_file(left_ / "notes.txt"));
    EXPECT_EQ(fs::file_size(left_ / "notes.txt"), 0u);
    EXPECT_EQ(cursor_name(PaneSide::Left), "notes.txt");
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "New file");
    EXPECT_FALSE(app.editor);
    write(left_ / "kept.txt", "content");
    apply_dialog_result(app, action::NewFile{"kept.txt", PaneSide::Left, true});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot create file");
    EXPECT_EQ(itest::read_file(left_ / "kept.txt"), "content");
    EXPECT_EQ(app.journal.entries.size(), 1u);
    EXPECT_FALSE(app.editor);
}

// A link in the way is an existing item: nothing is created through it.
TEST_F(ApplyDialog, ANewFileIsNeverCreatedThroughALink) {
    fs::create_symlink(left_ / "nowhere", left_ / "link");
    apply_dialog_result(app, action::NewFile{"link", PaneSide::Left, false});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot create file");
    EXPECT_FALSE(fs::exists(left_ / "nowhere"));
}

TEST_F(ApplyDialog, ANewFileCanOpenInTheEditor) {
    apply_dialog_result(app, action::NewFile{"edit.txt", PaneSide::Left, true});
    ASSERT_FALSE(alert()) << alert()->message;
    EXPECT_TRUE(app.editor.has_value());
    EXPECT_EQ(fs::file_size(left_ / "edit.txt"), 0u);
}

TEST_F(ApplyDialog, RenamesNeverReplaceAnotherItem) {
    write(left_ / "report.txt", "R");
    write(left_ / "other.txt", "O");
    apply_dialog_result(app, action::Rename{left_ / "report.txt", "other.txt", PaneSide::Left});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot rename");
    EXPECT_EQ(itest::read_file(left_ / "report.txt"), "R");
    EXPECT_EQ(itest::read_file(left_ / "other.txt"), "O");
    EXPECT_TRUE(app.journal.entries.empty());
    app.dialog.reset();
    apply_dialog_result(app, action::Rename{left_ / "report.txt", "renamed.txt", PaneSide::Left});
    EXPECT_FALSE(alert());
    EXPECT_EQ(itest::read_file(left_ / "renamed.txt"), "R");
    EXPECT_FALSE(fs::exists(left_ / "report.txt"));
    EXPECT_EQ(cursor_name(PaneSide::Left), "renamed.txt");
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "Rename");
    EXPECT_EQ(last_entry().description, "report.txt \u2192 renamed.txt");
    // A path without a name (a root) has nothing to rename.
    apply_dialog_result(app, action::Rename{"/", "x", PaneSide::Left});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message, "path without a file name");
    EXPECT_EQ(app.journal.entries.size(), 1u);
}

// A new name that differs in letter case only is a rename, where the file system tells case
// apart and where it does not: the row under its new name is selected. Not under wine: its
// MoveFileExW(L"...\\report.txt", L"...\\Report.txt", 0) answers TRUE and FindFirstFileW
// still lists report.txt, where Windows renames it (the platform's case is
// RenameNoReplace.WindowsOnly_ANameDifferingOnlyInCaseIsARename).
TEST_F(ApplyDialog, WindowsOnly_ACaseChangeGoesThroughAndSelectsTheRenamedRow) {
    write(left_ / "report.txt", "R");
    apply_dialog_result(app, action::Rename{left_ / "report.txt", "Report.txt", PaneSide::Left});
    EXPECT_FALSE(alert());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(left_)) names.push_back(path_utf8(e.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"Report.txt"});
    EXPECT_EQ(itest::read_file(left_ / "Report.txt"), "R");
    EXPECT_EQ(cursor_name(PaneSide::Left), "Report.txt");
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "Rename");
    EXPECT_EQ(last_entry().description, "report.txt \u2192 Report.txt");
}

// Through the modal slot: the failed rename's alert replaces the closed dialog and stays.
TEST_F(ApplyDialog, TheAlertOfAFailedRenameStaysInTheSlot) {
    write(left_ / "a.txt", "A");
    write(left_ / "b.txt", "B");
    app.dialog = dialog::Rename{left_ / "a.txt", "b.txt", PaneSide::Left};
    ui.set_frame_body([this] { modal_dialog_step(app); });
    ui.ticks(3);
    ui.key_press(GLFW_KEY_ENTER);
    ui.ticks(3);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot rename");
    EXPECT_EQ(itest::read_file(left_ / "a.txt"), "A");
    EXPECT_EQ(itest::read_file(left_ / "b.txt"), "B");
    EXPECT_TRUE(app.journal.entries.empty());
}

TEST_F(ApplyDialog, RemoteFolderAndRenameGoThroughTheConnectionAndAreNotJournaled) {
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    write(server / "old.txt", "S");
    make_left_remote(server);
    apply_dialog_result(app, action::NewFolder{"made", PaneSide::Left});
    ASSERT_TRUE(test::wait_remote_listings(app.panes));
    EXPECT_TRUE(fs::is_directory(server / "made"));
    EXPECT_EQ(cursor_name(PaneSide::Left), "made");
    apply_dialog_result(app, action::Rename{left_tab().path / "old.txt", "new.txt", PaneSide::Left});
    ASSERT_TRUE(test::wait_remote_listings(app.panes));
    EXPECT_FALSE(alert());
    EXPECT_EQ(itest::read_file(server / "new.txt"), "S");
    EXPECT_EQ(cursor_name(PaneSide::Left), "new.txt");
    EXPECT_TRUE(app.journal.entries.empty());
    apply_dialog_result(app, action::NewFolder{"made", PaneSide::Left});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot create folder");
    // A new file is for local folders only.
    app.dialog.reset();
    apply_dialog_result(app, action::NewFile{"f.txt", PaneSide::Left, false});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot create file");
    EXPECT_FALSE(fs::exists(server / "f.txt"));
}

// In a remote tab "\" separates the names of the tab's path: a typed name holding one
// would create or rename into a subfolder instead of the folder shown.
TEST_F(ApplyDialog, RemoteNamesHoldingABackslashAreRefused) {
    const fs::path server = root_ / "server";
    fs::create_directories(server / "sub");
    write(server / "old.txt", "S");
    make_left_remote(server);
    apply_dialog_result(app, action::NewFolder{"sub\\made", PaneSide::Left});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot create folder");
    EXPECT_EQ(alert()->message, "\"sub\\made\" is not a valid name in a remote folder: a name cannot hold \\");
    EXPECT_FALSE(fs::exists(server / "sub/made"));
    app.dialog.reset();
    apply_dialog_result(app, action::Rename{left_tab().path / "old.txt", "sub\\moved.txt", PaneSide::Left});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot rename");
    EXPECT_EQ(itest::read_file(server / "old.txt"), "S");
    EXPECT_FALSE(fs::exists(server / "sub/moved.txt"));
    app.dialog.reset();
    ui_language_flag = 0;
    apply_dialog_result(app, action::NewFolder{"a\\b", PaneSide::Left});
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message,
              "\u00ab a\\b \u00bb n'est pas un nom valide dans un dossier distant : un nom ne peut pas contenir \\");
    EXPECT_TRUE(fs::is_empty(server / "sub"));
    EXPECT_TRUE(app.journal.entries.empty());
}

TEST_F(ApplyDialog, DeletesAreQueuedAsJobsLocalWithJournalDataRemoteWithout) {
    write(left_ / "a", "A");
    write(left_ / "b", "B");
    apply_dialog_result(app, action::Delete{{left_ / "a", left_ / "b"}, PaneSide::Left, true});
    ASSERT_EQ(app.job_queue.jobs.size(), 1u);
    const auto& local = app.job_queue.jobs[0];
    EXPECT_EQ(local.title, "Delete 2 item(s)");
    EXPECT_EQ(local.kind, zembops::JobKind::Delete);
    EXPECT_FALSE(local.disk_keys.empty());
    const auto* info = std::get_if<zembops::journal_info::Delete>(&local.journal_info);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->permanent);
    EXPECT_EQ(info->paths.size(), 2u);
    EXPECT_TRUE(app.journal.entries.empty());  // journaled when it finishes

    const fs::path server = root_ / "server";
    write(server / "r", "R");
    make_right_remote(server);
    connect_remote_to(server);
    apply_dialog_result(app, action::Delete{{right_tab().path / "r"}, PaneSide::Right, false});
    ASSERT_EQ(app.job_queue.jobs.size(), 2u);
    const auto& remote = app.job_queue.jobs[1];
    EXPECT_EQ(remote.title, "Delete on ftp://example.test");
    EXPECT_TRUE(remote.disk_keys.empty());
    EXPECT_FALSE(zembops::has_journal_info(remote.journal_info));
    ASSERT_TRUE(run_jobs());
    // The remote deletion runs on a connection of its own and is final; nothing journals it.
    EXPECT_FALSE(fs::exists(server / "r"));
    EXPECT_TRUE(app.job_queue.jobs[1].errors.empty());
    EXPECT_EQ(app.job_queue.jobs[1].files_done, 1u);
    EXPECT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "Permanent deletion \u00b7 2 element(s)");
}

TEST_F(ApplyDialog, ABatchRenameWhoseSecondItemFailsJournalsTheOthersAndNamesBothNames) {
    write(left_ / "a", "A");
    write(left_ / "b", "B");
    write(left_ / "c", "C");
    write(left_ / "taken", "T");
    apply_dialog_result(
        app, action::BatchRename{{{left_ / "a", "1"}, {left_ / "b", "taken"}, {left_ / "c", "3"}}, PaneSide::Left});
    EXPECT_EQ(itest::read_file(left_ / "1"), "A");
    EXPECT_EQ(itest::read_file(left_ / "3"), "C");
    EXPECT_EQ(itest::read_file(left_ / "taken"), "T");
    // The failing item got its old name back rather than staying hidden.
    EXPECT_EQ(itest::read_file(left_ / "b"), "B");
    EXPECT_FALSE(fs::exists(left_ / ".tarnwickfiler_tmp_1"));
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "Batch rename \u00b7 2 file(s)");
    EXPECT_EQ(last_entry().description, "a \u2192 1 (+1 more)");
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Batch rename: errors occurred");
    EXPECT_TRUE(alert()->message.starts_with((left_ / "b").string() + " : ")) << alert()->message;
    EXPECT_NE(alert()->message.find(".tarnwickfiler_tmp_1"), std::string::npos);
    EXPECT_EQ(alert()->message.find('\n'), std::string::npos);  // one line
}

TEST_F(ApplyDialog, ABatchRenameRefusesNamesLeavingTheFolderAndKeepsTheRest) {
    write(left_ / "a", "A");
    write(left_ / "b", "B");
    apply_dialog_result(app, action::BatchRename{{{left_ / "a", "../out"}, {left_ / "b", "x"}}, PaneSide::Left});
    EXPECT_EQ(itest::read_file(left_ / "a"), "A");
    EXPECT_EQ(itest::read_file(left_ / "x"), "B");
    EXPECT_FALSE(fs::exists(root_ / "out"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message, (left_ / "a").string() + " : \"../out\" " + kRuleEn);
    EXPECT_EQ(last_entry().label, "Batch rename \u00b7 1 file(s)");
}

TEST_F(ApplyDialog, AnEmptyBatchOnlyReloads) {
    write(left_ / "late", "L");  // appears in the listing through the reload
    apply_dialog_result(app, action::BatchRename{{}, PaneSide::Left});
    EXPECT_FALSE(alert());
    EXPECT_TRUE(app.journal.entries.empty());
    EXPECT_NO_FATAL_FAILURE(row_of(left_tab(), "late"));
}

TEST_F(ApplyDialog, SessionNames) {
    force_session_slots(app.config);
    apply_dialog_result(app, action::SessionName{"   ", 2, true});
    ASSERT_TRUE(app.config.sessions[2].has_value());
    EXPECT_EQ(app.config.sessions[2]->name, "Session 3");
    EXPECT_EQ(status_text(), "Session saved.");
    app.status_message.reset();
    apply_dialog_result(app, action::SessionName{" Work ", 2, false});
    EXPECT_EQ(app.config.sessions[2]->name, "Work");
    EXPECT_FALSE(app.status_message);
    apply_dialog_result(app, action::SessionName{"Nothing", 4, false});  // an empty slot
    EXPECT_FALSE(app.config.sessions[4].has_value());
}

}  // namespace
}  // namespace tf::jtest
