// Drag and drop out of the panes: targets, trace line and the drag operation
// with the platform drag loop answered by the test.
#include "app/actions/drag_drop.h"

#include <limits>

#include "platform/drag_source.h"
#include "support/interactions_support.h"
#include "support/special_files.h"

namespace tf::itest {
namespace {

using test::write_file;

// The four numbers are left, top, right and bottom. The first target in the list that holds the
// point and is not being dragged wins: (50, 10) lies in both /a and /b and gives /a, but gives /b
// once /a is dragged. At y = 40 the point is on the edge of both /b and /c, so dragging /b leaves
// /c.
TEST(DropTargetAt, EdgesCountAndDraggedFoldersAreSkipped) {
    std::vector<ResolvedDropTarget> t = {{"/a", 0, 0, 100, 20}, {"/b", 0, 0, 100, 40}, {"/c", 0, 40, 100, 60}};
    EXPECT_EQ(drop_target_at(0, 0, t, {}), fs::path("/a"));
    EXPECT_EQ(drop_target_at(100, 20, t, {}), fs::path("/a"));
    EXPECT_EQ(drop_target_at(50, 30, t, {}), fs::path("/b"));
    EXPECT_EQ(drop_target_at(50, 10, t, {"/a/"}), fs::path("/b"));  // by components
    EXPECT_EQ(drop_target_at(50, 40, t, {"/b"}), fs::path("/c"));
    EXPECT_EQ(drop_target_at(101, 10, t, {}), std::nullopt);
    EXPECT_EQ(drop_target_at(50, 10, {}, {}), std::nullopt);
}

TEST(DragTrace, ShortestFloatTexts) {
    EXPECT_EQ(shortest_float_text(1.25f), "1.25");
    EXPECT_EQ(shortest_float_text(1.0f), "1");
    EXPECT_EQ(shortest_float_text(0.5f), "0.5");
    EXPECT_EQ(shortest_float_text(300.0f), "300");
    EXPECT_EQ(shortest_float_text(-12.75f), "-12.75");
    EXPECT_EQ(shortest_float_text(0.1f), "0.1");
    EXPECT_EQ(shortest_float_text(1e20f), "100000000000000000000");
}

// Two number styles meet in one line. Target rectangles have exactly one decimal, so 20.25 becomes
// 20.2 and 0 becomes 0.0, while the other numbers use the shortest text. Quotes and backslashes in
// paths are escaped.
TEST(DragTrace, LineLayout) {
    std::vector<ResolvedDropTarget> t = {{"/data/a\"b\\c", 0, 20.25f, 400, 44}, {"/up", 0, 0, 400.5f, 20}};
    EXPECT_EQ(
        drag_trace_line(133000000000000000ull, 500, 300, 1.25f, 100, 50, 300, 190, t, fs::path("/up")),
        "[SystemTime { intervals: 133000000000000000 }] cursor_phys=(500, 300) ppp=1.25 inner_rect_min=(100, 50) "
        "local_pos=(300, 190) targets=[(\"/data/a\\\"b\\\\c\", [[0.0 20.2] - [400.0 44.0]]), (\"/up\", [[0.0 0.0] "
        "- [400.5 20.0]])] dest_dir=Some(\"/up\")");
    EXPECT_EQ(drag_trace_line(1, -3, 4, 1, 0, 0, -3, 4, {}, std::nullopt),
              "[SystemTime { intervals: 1 }] cursor_phys=(-3, 4) ppp=1 inner_rect_min=(0, 0) local_pos=(-3, 4) "
              "targets=[] dest_dir=None");
}

// Encoding works byte by byte: the two UTF-8 bytes C3 A9 become two escapes, and a percent sign in
// the name becomes %25 so that it cannot be read as the start of one.
TEST(FileUri, PercentEncodesAllButUnreservedAndSlash) {
    // The name is made from its UTF-8 text (a narrow literal would go through Windows' code
    // page).
    EXPECT_EQ(platform::file_uri(path_from_utf8("/home/u/a b/\xC3\xA9#%.txt")),
              "file:///home/u/a%20b/%C3%A9%23%25.txt");
    EXPECT_EQ(platform::file_uri("/x/-_.~"), "file:///x/-_.~");
}

// The hook replaces the platform's drag loop and returns at once. A test first sets `outcome`, or
// one of the two failure switches, then calls drag_and_drop and looks at the queued jobs, the
// trace file and the counters.
class DragDropTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        fs::create_directories(left_ / "dest");
        fs::create_directories(left_ / "other");
        write_file(left_ / "f1.txt", "1");
        write_file(left_ / "f2.txt", "2");
        write_file(left_ / "f3.txt", "3");
        reload(PaneSide::Left);
        // The hook does not look at this handle, but one has to be set: without it no drag loop is
        // started.
        app.window_handle = platform::NativeWindow{reinterpret_cast<void*>(1), 42};
        app.config.scale = 1.25f;
        platform::set_drag_hook_for_tests([this](const platform::NativeWindow&, const std::vector<fs::path>& files) {
            // Counted and recorded before any failure, so a loop that throws or returns an error
            // still shows in `drags`.
            ++drags;
            dragged = files;
            if (throw_in_drag) throw std::runtime_error("shell item");
            if (drag_error) return Result<platform::DragResult>(std::unexpected(Error{*drag_error, std::nullopt}));
            return Result<platform::DragResult>(outcome);
        });
        // The window corner at (100, 100) points: 125 pixels at 1.25.
        outcome.dropped = true;
        outcome.client_origin = platform::PointerPos{125, 125};
    }
    void TearDown() override {
        platform::set_drag_hook_for_tests({});
        InteractionTest::TearDown();
    }
    Tab& tab() { return left_tab(); }
    std::size_t row(std::string_view n) { return row_of(tab(), n); }
    // The pointer over local (x, y) points.
    void pointer_at(float x, float y) {
        // Local points become screen pixels by adding the corner at 100 and scaling by 1.25, and
        // the cast drops the fraction: (50, 30) gives 187.5 and 162.5, stored as (187, 162).
        outcome.pointer =
            platform::PointerPos{static_cast<int>((x + 100) * 1.25f), static_cast<int>((y + 100) * 1.25f)};
    }
    // Folder rows stacked 20 points high from y = 0, in listing order.
    std::vector<DropTarget> folder_targets() {
        std::vector<DropTarget> out;
        float y = 0;
        for (std::size_t i = 0; i < tab().entries.size(); ++i) {
            if (!tab().entries[i].is_dir) continue;
            // Here the last two numbers are width and height, unlike in ResolvedDropTarget, where
            // they are the right and bottom edges. The second folder row therefore covers y from
            // 20 to 40. File rows are skipped and take no height.
            out.push_back(DropTarget{i, 0, y, 400, 20});
            y += 20;
        }
        return out;
    }
    std::vector<std::string> trace_lines() const {
        std::vector<std::string> out;
        std::istringstream in(read_file(private_dir() / kDragTraceFile));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The zoom of the fixture's window, and a count of the pointer releases after a drag.
    DragSurface surface_{1.25f, [this] { ++releases; }};
    int releases = 0;
    int drags = 0;
    std::vector<fs::path> dragged;
    platform::DragResult outcome;
    std::optional<std::string> drag_error;
    bool throw_in_drag = false;
};

TEST_F(DragDropTest, DropOnAFolderRowOfTheSamePaneQueuesAMove) {
    const auto targets = folder_targets();  // "..", dest, other
    ASSERT_EQ(targets.size(), 3u);
    pointer_at(50, 30);  // dest
    // The other pane is made active first, so that the check below shows the drag itself
    // activating the pane it starts from.
    app.active_side = PaneSide::Right;
    drag_and_drop(app, PaneSide::Left, row("f1.txt"), targets, surface_);
    EXPECT_EQ(app.active_side, PaneSide::Left);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(dragged, std::vector<fs::path>{left_ / "f1.txt"});
    EXPECT_EQ(releases, 1);  // the pointer let go once the drag loop returned
    ASSERT_EQ(app.job_queue.jobs.size(), 1u);
    EXPECT_EQ(app.job_queue.jobs[0].kind, zembops::JobKind::Move);
    EXPECT_EQ(app.job_queue.jobs[0].title, "Move to " + path_utf8(left_ / "dest"));
    const auto lines = trace_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The way back from pixels: 187 / 1.25 is 149.6, less the corner at 100 gives 49.6, and float
    // rounding makes it 49.600006. The half pixel lost in pointer_at is why it is not 50.
    EXPECT_NE(
        lines[0].find("cursor_phys=(187, 162) ppp=1.25 inner_rect_min=(100, 100) local_pos=(49.600006, 29.600006)"),
        std::string::npos)
        << lines[0];
    // The path quoted as the trace writes every text: '\' and '"' escaped (a Windows path's
    // separators among them).
    std::string dest_quoted;
    for (char c : path_utf8(left_ / "dest")) {
        if (c == '\\' || c == '"') dest_quoted += '\\';
        dest_quoted += c;
    }
    EXPECT_NE(lines[0].find("dest_dir=Some(\"" + dest_quoted + "\")"), std::string::npos) << lines[0];
}

// The trace file is the user's alone. Not under wine: the private temporary folder's
// SetSecurityInfo(DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
// D:P(A;OICI;FA;;;<user>)) answers ERROR_SUCCESS and changes nothing, and the file that
// CreateFileW makes in it reads back as (A;;FA;;;SY)(A;;FA;;;<user>)(A;;0x1200a9;;;WD), wine's
// list from the mode bits, where Windows gives it the folder's entry.
TEST_F(DragDropTest, WindowsOnly_TheTraceFileIsTheUsersAlone) {
    pointer_at(50, 30);  // dest
    drag_and_drop(app, PaneSide::Left, row("f1.txt"), folder_targets(), surface_);
    ASSERT_EQ(trace_lines().size(), 1u);
    EXPECT_TRUE(test::private_to_user(private_dir() / kDragTraceFile));
}

TEST_F(DragDropTest, ScaleAndCornerGiveTheLocalPoint) {
    pointer_at(300, 190);  // cursor (500, 362.5 -> 362)
    outcome.pointer = platform::PointerPos{500, 300};
    outcome.client_origin = platform::PointerPos{125, 62};
    drag_and_drop(app, PaneSide::Left, row("f1.txt"), {}, surface_);
    const auto lines = trace_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The corner is divided by the zoom like the cursor: 62 / 1.25 is 49.6 and 300 / 1.25 is 240,
    // so the local y is 190.4.
    EXPECT_NE(lines[0].find("cursor_phys=(500, 300) ppp=1.25 inner_rect_min=(100, 49.6) local_pos=(300, 190.4)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("dest_dir=None"), std::string::npos);
    EXPECT_TRUE(app.job_queue.jobs.empty());
    // A surface without a usable factor falls back to the configured zoom.
    for (const float unusable : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // Dividing by zero or by a negative factor would give useless points, and NaN compares
        // false with everything, so a plain test for zero or less would let it through. This
        // surface has no release callback either, and the drag must still finish and write its
        // line.
        drag_and_drop(app, PaneSide::Left, row("f1.txt"), {}, DragSurface{unusable, {}});
        EXPECT_NE(trace_lines().back().find("ppp=1.25 inner_rect_min=(100, 49.6) local_pos=(300, 190.4)"),
                  std::string::npos)
            << unusable;
    }
}

TEST_F(DragDropTest, ParentRowMovesIntoTheParentAndDraggedFolderIsNoTarget) {
    const auto targets = folder_targets();
    pointer_at(50, 10);  // ".."
    drag_and_drop(app, PaneSide::Left, row("f2.txt"), targets, surface_);
    ASSERT_EQ(app.job_queue.jobs.size(), 1u);
    // The row ".." stands for the parent of the listed folder, so the title names root_, which
    // holds left_.
    EXPECT_EQ(app.job_queue.jobs[0].title, "Move to " + path_utf8(root_));
    // Dragging "dest" onto itself does nothing.
    pointer_at(50, 30);
    drag_and_drop(app, PaneSide::Left, row("dest"), targets, surface_);
    EXPECT_EQ(app.job_queue.jobs.size(), 1u);
    // The refused drop has its line too: the trace follows the end of the drag loop, not the
    // queueing of a job.
    EXPECT_EQ(trace_lines().size(), 2u);
}

TEST_F(DragDropTest, CancelledDragQueuesNothingButLeavesItsLine) {
    const auto targets = folder_targets();
    pointer_at(50, 30);
    outcome.dropped = false;  // Escape
    drag_and_drop(app, PaneSide::Left, row("f1.txt"), targets, surface_);
    EXPECT_TRUE(app.job_queue.jobs.empty());
    EXPECT_EQ(trace_lines().size(), 1u);
}

TEST_F(DragDropTest, DropAcceptedByAnotherProgramMovesNothing) {
    const auto targets = folder_targets();
    pointer_at(50, 30);
    // The drop still counts as dropped and the pointer is over "dest", but the files were taken by
    // another program. Queueing a move as well would act on them a second time.
    outcome.accepted = true;
    drag_and_drop(app, PaneSide::Left, row("f1.txt"), targets, surface_);
    EXPECT_TRUE(app.job_queue.jobs.empty());
}

TEST_F(DragDropTest, UnselectedRowDragsAloneSelectedRowDragsTheSelection) {
    tab().selection = {left_ / "f3.txt", left_ / "f1.txt"};
    // Left of and above the pane, and with no targets passed, so these drags queue no job and just
    // the dragged paths matter.
    pointer_at(-50, -50);
    drag_and_drop(app, PaneSide::Left, row("f2.txt"), {}, surface_);
    EXPECT_EQ(dragged, std::vector<fs::path>{left_ / "f2.txt"});
    EXPECT_EQ(tab().selection, (PathSet{left_ / "f2.txt"}));
    EXPECT_EQ(tab().cursor, row("f2.txt"));
    // Set again because the drag before replaced the selection with f2.txt alone.
    tab().selection = {left_ / "f3.txt", left_ / "f1.txt"};
    drag_and_drop(app, PaneSide::Left, row("f3.txt"), {}, surface_);
    EXPECT_EQ(dragged, (std::vector<fs::path>{left_ / "f1.txt", left_ / "f3.txt"}));  // listing order
}

TEST_F(DragDropTest, NoDragFromRemoteOrArchiveTabsOrTheParentRow) {
    drag_and_drop(app, PaneSide::Left, 0, {}, surface_);  // ".."
    EXPECT_EQ(drags, 0);
    drag_and_drop(app, PaneSide::Left, 999, {}, surface_);
    EXPECT_EQ(drags, 0);
    make_archive(left_ / "p.zip", {{"m.txt", "m"}});
    reload(PaneSide::Left);
    enter_left_archive(left_ / "p.zip");
    drag_and_drop(app, PaneSide::Left, row("m.txt"), {}, surface_);
    EXPECT_EQ(drags, 0);
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    write_file(server / "r.txt", "r");
    // The pane is rebuilt to leave the archive, so that the remote case starts from an ordinary
    // local tab.
    app.panes[0] = new_pane(left_, false);
    make_left_remote(server);
    drag_and_drop(app, PaneSide::Left, row("r.txt"), {}, surface_);
    EXPECT_EQ(drags, 0);
    // None of the refused drags reached the loop, and without a finished loop no line is written,
    // so the file does not even exist.
    EXPECT_FALSE(fs::exists(private_dir() / kDragTraceFile));
}

// The pane is activated and the row selected before the handle is needed, so both changes stay. As
// no loop ran, there is no pointer to let go.
TEST_F(DragDropTest, WithoutAWindowHandleOnlyTheSelectionChanges) {
    app.window_handle.reset();
    app.active_side = PaneSide::Right;
    drag_and_drop(app, PaneSide::Left, row("f2.txt"), {}, surface_);
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(tab().selection, (PathSet{left_ / "f2.txt"}));
    EXPECT_EQ(app.active_side, PaneSide::Left);
}

TEST_F(DragDropTest, PathsAreResolvedAndErrorsShowTheDragAlert) {
    fs::create_symlink(left_ / "f1.txt", left_ / "link.txt");
    reload(PaneSide::Left);
    pointer_at(-50, -50);
    drag_and_drop(app, PaneSide::Left, row("link.txt"), {}, surface_);
    // The platform gets the file the link points to, not the link itself.
    EXPECT_EQ(dragged, std::vector<fs::path>{left_ / "f1.txt"});

    fs::remove(left_ / "f2.txt");  // vanished since the listing
    drag_and_drop(app, PaneSide::Left, row("f2.txt"), {}, surface_);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Cannot drag and drop");
    EXPECT_NE(alert()->message.find("os error 2"), std::string::npos);
    // Still the one drag of the link: resolving the missing path failed before the loop could
    // start.
    EXPECT_EQ(drags, 1);

    // The old alert is cleared so that the next check cannot be met by it.
    app.dialog.reset();
    drag_error = "no X connection";
    drag_and_drop(app, PaneSide::Left, row("f3.txt"), {}, surface_);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message, "no X connection");

    drag_error.reset();
    throw_in_drag = true;
    // The exception's own text, "shell item", is not shown. A throw gets a fixed message, which is
    // checked here in French.
    ui_language_flag = 0;
    drag_and_drop(app, PaneSide::Left, row("f3.txt"), {}, surface_);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Glisser-deposer impossible");
    EXPECT_EQ(alert()->message,
              "Le systeme n'a pas pu resoudre ce chemin pour le glisser-deposer (frequent sur un lecteur reseau "
              "momentanement "
              "lent ou injoignable). Rien n'a ete deplace.");
    // Only the first drag (which ended) left a line.
    EXPECT_EQ(trace_lines().size(), 1u);
    // The pointer is let go after every drag loop that ran, failed or threw; a path that
    // did not resolve started none.
    EXPECT_EQ(releases, 3);
    EXPECT_TRUE(app.job_queue.jobs.empty());
}

}  // namespace
}  // namespace tf::itest
