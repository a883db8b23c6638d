// The XDND drag source under Xvfb: a small XDND target runs on a
// connection of its own, the pointer is moved and pressed with xdotool (XTest).
#include <poll.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/actions/drag_drop.h"
#include "app/app.h"
#include "app/config_read.h"
#include "platform/drag_source.h"
#include "platform/process.h"
#include "support/poll_until.h"
#include "support/process.h"
#include "support/running_jobs.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tf {
namespace {

namespace fs = std::filesystem;

// A window at (x, y) that takes drops: accepts every position with the copy action, asks
// for text/uri-list on the drop and finishes.
class XdndTarget {
public:
    // XdndAware is set before the window is mapped, so a drag source never meets a visible window
    // that does not yet announce itself.
    XdndTarget(const std::string& display, int x, int y, int w, int h) {
        d_ = XOpenDisplay(display.c_str());
        if (!d_) throw std::runtime_error("no display");
        win_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), x, y, w, h, 0, 0, 0);
        // Xlib takes properties of format 32 as an array of long, even where long has 64 bits, so
        // the version must not be an int.
        const long version = 5;
        XChangeProperty(d_, win_, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapWindow(d_, win_);
        // After this round trip the window exists on the server. The constructor is also done with
        // the connection before the thread takes it over.
        XSync(d_, False);
        thread_ = std::thread([this] { run(); });
    }
    // The thread must have ended before the connection closes, since its loop uses it until it
    // sees the flag.
    ~XdndTarget() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(d_);
    }
    std::string uris() {
        std::lock_guard lock(m_);
        return uris_;
    }
    int enters() const { return enters_; }
    // How many positions were answered, and the last one (x, y), once its answer is sent.
    int positions() const { return positions_; }
    // One long carries both numbers, x in the upper 16 bits and y in the lower: (600, 500) arrives
    // as 39322100. Read together from one atomic, they cannot come from two different messages.
    // The starting value -1 unpacks to (65535, 65535), which no test points at.
    std::pair<int, int> last_position() const {
        const long p = last_position_;
        return {static_cast<int>((p >> 16) & 0xFFFF), static_cast<int>(p & 0xFFFF)};
    }
    int leaves() const { return leaves_; }
    int drops() const { return drops_; }
    bool offered_uri_list() const { return offered_uri_list_; }

private:
    Atom atom(const char* name) { return XInternAtom(d_, name, False); }
    // Both answers of a target, status and finished, have this shape: the first value names the
    // target's window and the others depend on the type. With an empty event mask the server hands
    // the event to the client that created the source window.
    void reply(Window source, Atom type, long l1, long l2, long l4) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = source;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(win_);
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        ev.xclient.data.l[4] = l4;
        XSendEvent(d_, source, False, NoEventMask, &ev);
        XFlush(d_);
    }
    void run() {
        const Atom enter = atom("XdndEnter"), position = atom("XdndPosition"), leave = atom("XdndLeave"),
                   drop = atom("XdndDrop"), status = atom("XdndStatus"), finished = atom("XdndFinished"),
                   copy = atom("XdndActionCopy"), uri_list = atom("text/uri-list"), selection = atom("XdndSelection"),
                   prop = atom("TF_DROP");
        Window source = None;
        while (!stop_) {
            // XNextEvent would block with no event queued and the stop flag would go unseen.
            // Waiting on the socket for at most 20 ms keeps the loop from spinning and lets the
            // destructor finish soon.
            if (XPending(d_) == 0) {
                pollfd p{ConnectionNumber(d_), POLLIN, 0};
                ::poll(&p, 1, 20);
                continue;
            }
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == ClientMessage) {
                const Atom t = ev.xclient.message_type;
                // The source is remembered beyond this message, because the data of a drop arrives
                // later as a SelectionNotify, and the finished answer must still find its way
                // back.
                source = static_cast<Window>(ev.xclient.data.l[0]);
                if (t == enter) {
                    ++enters_;
                    // Only the first type in the message is compared, so the flag says that the
                    // list of files is offered in first place.
                    offered_uri_list_ = static_cast<Atom>(ev.xclient.data.l[2]) == uri_list;
                } else if (t == position) {
                    // The status goes out before the position and the count change. A test that
                    // sees the new values therefore knows that the answer has been sent.
                    reply(source, status, 1, 0, static_cast<long>(copy));
                    last_position_ = ev.xclient.data.l[2];
                    ++positions_;
                } else if (t == leave) {
                    ++leaves_;
                } else if (t == drop) {
                    ++drops_;
                    // A drop brings no data, so the target has to ask for it. The time stamp of
                    // the drop is passed on so that the request refers to the selection as it was
                    // at that moment.
                    XConvertSelection(d_, selection, uri_list, prop, win_, static_cast<Time>(ev.xclient.data.l[2]));
                    XFlush(d_);
                }
            } else if (ev.type == SelectionNotify && ev.xselection.property != None) {
                // A conversion the source refused comes with the property None and does not get
                // here, so the list stays as it was.
                Atom type;
                int format;
                unsigned long n, after;
                unsigned char* data = nullptr;
                // The length counts units of four bytes, so up to 4 MB are read in one go. True
                // deletes the property once it has been read to its end.
                XGetWindowProperty(d_, win_, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after,
                                   &data);
                {
                    std::lock_guard lock(m_);
                    if (data) uris_.assign(reinterpret_cast<char*>(data), n);
                }
                if (data) XFree(data);
                // The list is stored before the finished message leaves, so whoever has seen that
                // message can already read it.
                reply(source, finished, 1, static_cast<long>(copy), 0);
            }
        }
    }

    Display* d_ = nullptr;
    Window win_ = None;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // This guards the list alone, a string that two threads share. The counters and flags are
    // atomics and need no lock.
    std::mutex m_;
    std::string uris_;
    std::atomic<int> enters_{0}, leaves_{0}, drops_{0}, positions_{0};
    std::atomic<long> last_position_{-1};
    std::atomic<bool> offered_uri_list_{false};
};

class XdndTest : public ::testing::Test {
protected:
    // XInitThreads has to come before any other Xlib call, because the drags run on a thread of
    // their own.
    static void SetUpTestSuite() { XInitThreads(); }
    void SetUp() override {
        // A failed assertion here skips the test body but not TearDown, which must therefore cope
        // with a connection that was never opened.
        ASSERT_TRUE(platform::find_on_path("xdotool")) << "xdotool is missing: scripts/setup.sh installs it";
        xvfb_ = std::make_unique<test::Xvfb>(1000, 800);
        src_ = XOpenDisplay(xvfb_->display().c_str());
        ASSERT_NE(src_, nullptr);
        // The program's own window: 300 x 300 at (0, 0). The target lies at (500, 400).
        win_ = XCreateSimpleWindow(src_, DefaultRootWindow(src_), 0, 0, 300, 300, 0, 0, 0);
        XMapWindow(src_, win_);
        XSync(src_, False);
        target_ = std::make_unique<XdndTarget>(xvfb_->display(), 500, 400, 300, 300);
    }
    // The server goes last. Xlib's default handler ends the whole process when a connection
    // breaks, so both connections are closed while the server still runs.
    void TearDown() override {
        target_.reset();
        if (src_) XCloseDisplay(src_);
        xvfb_.reset();
    }
    // Each call waits for xdotool to end, so the input events of successive calls are made in
    // order. A failed assertion leaves this helper only, not the test that called it.
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        test::ChildOptions o;
        o.argv = args;
        o.env["DISPLAY"] = xvfb_->display();
        test::Child c(o);
        ASSERT_EQ(c.wait_for(std::chrono::seconds(10)), 0);
    }
    // The list is copied into the task, as the caller's may be gone before the thread reads it.
    // The future comes from std::async, so its destructor waits for the drag, and the window and
    // connection stay valid for it.
    std::future<Result<platform::DragResult>> start_drag(std::vector<fs::path> files) {
        return std::async(std::launch::async, [this, files] {
            return platform::run_file_drag(platform::NativeWindow{src_, win_}, files);
        });
    }
    // Moves the pointer onto the target and waits until the drag has told it this
    // position and the target's answer is on its way back: the drag is then known to be
    // over the target, whatever the scheduling of its thread.
    void move_onto_target(int x, int y) {
        // The count is taken before the pointer moves, so an answer to an earlier position cannot
        // end the wait. Comparing the coordinates as well rules out points passed on the way.
        const int before = target_->positions();
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        ASSERT_TRUE(test::poll_until([&] {
            return target_->positions() > before && target_->last_position() == std::pair{x, y};
        })) << "the drag never told the target of ("
            << x << ", " << y << ")";
    }
    // Waits until the target has taken in the leave the drag sent as it ended.
    void wait_for_leaves(int n) {
        EXPECT_TRUE(test::poll_until([&] { return target_->leaves() >= n; })) << "no leave reached the target";
    }

    std::unique_ptr<test::Xvfb> xvfb_;
    Display* src_ = nullptr;
    Window win_ = None;
    std::unique_ptr<XdndTarget> target_;
};

TEST_F(XdndTest, TwoFilesDroppedOnATargetDeliverTheirUris) {
    // The button goes down inside the program's own window before the drag starts, as with a user
    // who has already begun to pull.
    xdotool({"mousemove", "100", "100", "mousedown", "1"});
    auto drag = start_drag({"/data/a b.txt", "/data/c.txt"});
    move_onto_target(600, 500);
    // A second point within the target must not count as a second enter, and it is this last point
    // that the result has to report.
    move_onto_target(610, 510);
    xdotool({"mouseup", "1"});
    ASSERT_EQ(drag.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    auto r = drag.get();
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE(r->dropped);
    EXPECT_TRUE(r->accepted);
    ASSERT_TRUE(r->pointer);
    EXPECT_EQ(r->pointer->x, 610);
    EXPECT_EQ(r->pointer->y, 510);
    ASSERT_TRUE(r->client_origin);
    EXPECT_EQ(r->client_origin->x, 0);
    EXPECT_EQ(r->client_origin->y, 0);
    EXPECT_EQ(target_->enters(), 1);
    EXPECT_TRUE(target_->offered_uri_list());
    EXPECT_EQ(target_->drops(), 1);
    // A blank in a name becomes %20, and each entry ends with CR and LF, the last one included.
    EXPECT_EQ(target_->uris(), "file:///data/a%20b.txt\r\nfile:///data/c.txt\r\n");
}

TEST_F(XdndTest, EscapeCancelsWithALeave) {
    xdotool({"mousemove", "100", "100", "mousedown", "1"});
    auto drag = start_drag({"/data/a.txt"});
    move_onto_target(600, 500);
    xdotool({"keydown", "Escape"});
    ASSERT_EQ(drag.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    // The button is let go only after the drag has ended, so the release cannot be taken for a
    // drop.
    xdotool({"keyup", "Escape", "mouseup", "1"});
    auto r = drag.get();
    ASSERT_TRUE(r) << r.error().text;
    // The drag and the target read from separate connections. The end of the one does not mean
    // that the other has taken in its leave yet.
    wait_for_leaves(1);
    EXPECT_FALSE(r->dropped);
    EXPECT_FALSE(r->accepted);
    EXPECT_EQ(target_->enters(), 1);
    EXPECT_EQ(target_->leaves(), 1);
    EXPECT_EQ(target_->drops(), 0);
    EXPECT_TRUE(target_->uris().empty());
}

TEST_F(XdndTest, ReleaseOverOurOwnWindowIsLeftToThePointerPosition) {
    xdotool({"mousemove", "100", "100", "mousedown", "1"});
    auto drag = start_drag({"/data/a.txt"});
    move_onto_target(600, 500);
    // The point (150, 120) lies in the program's own window, which spans 300 x 300 from the
    // corner. Moving there takes the pointer off the target.
    xdotool({"mousemove", "150", "120"});
    xdotool({"mouseup", "1"});
    ASSERT_EQ(drag.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    auto r = drag.get();
    ASSERT_TRUE(r) << r.error().text;
    wait_for_leaves(1);
    // Dropped without accepted means that the button was released but no XDND target took the
    // files. The pointer position then lets the caller find its own row.
    EXPECT_TRUE(r->dropped);
    EXPECT_FALSE(r->accepted);
    EXPECT_EQ(r->pointer->x, 150);
    EXPECT_EQ(r->pointer->y, 120);
    EXPECT_EQ(target_->enters(), 1);
    EXPECT_EQ(target_->leaves(), 1);
    EXPECT_EQ(target_->drops(), 0);
}

// The whole road: drag_and_drop on a pane over the real X connection; a release over a
// folder row of the same pane queues a move, Escape queues nothing, each drag one line.
TEST_F(XdndTest, DropOnAFolderRowOfTheSamePaneQueuesAMoveEscapeNothing) {
    // mkdtemp writes the final name over the X's in place, so the string must be writable and the
    // path is taken from it afterwards.
    std::string tmpl = (fs::temp_directory_path() / "tf_xdnd_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path root = tmpl;
    const char* old_tmp = std::getenv("TMPDIR");
    // The text is copied because a later setenv may invalidate the pointer from getenv.
    const std::optional<std::string> saved_tmp = old_tmp ? std::optional<std::string>(old_tmp) : std::nullopt;
    ::setenv("TMPDIR", root.c_str(), 1);
    fs::create_directories(root / "pane" / "dest");
    std::ofstream(root / "pane" / "f.txt") << "f";
    {
        // The block ends the app before TMPDIR is put back and the folder removed.
        App app;
        app.config = app_config_default();
        app.panes[0] = new_pane(root / "pane", false);
        app.panes[1] = new_pane(root / "pane", false);
        app.window_handle = platform::NativeWindow{src_, win_};
        Tab& tab = active_tab(app.panes[0]);
        // Rows are looked up by name, so the test does not depend on the order in which the pane
        // lists them.
        std::size_t dest_row = 0, file_row = 0;
        for (std::size_t i = 0; i < tab.entries.size(); ++i) {
            if (tab.entries[i].name == "dest") dest_row = i;
            if (tab.entries[i].name == "f.txt") file_row = i;
        }
        // The row covers x from 0 to 300 and y from 40 to 60, so the release at (150, 50) falls
        // inside it.
        const std::vector<DropTarget> targets = {{dest_row, 0, 40, 300, 20}};
        auto drag_once = [&](bool cancel) {
            xdotool({"mousemove", "100", "150", "mousedown", "1"});
            auto done = std::async(std::launch::async, [&] {
                drag_and_drop(app, PaneSide::Left, file_row, targets, DragSurface{1.0f, {}});
            });
            // The detour over the target proves that the drag is running before the pointer turns
            // back. Without it the release could come before the drag had begun.
            move_onto_target(600, 500);
            xdotool({"mousemove", "150", "50"});
            if (cancel) xdotool({"keydown", "Escape"});
            else xdotool({"mouseup", "1"});
            ASSERT_EQ(done.wait_for(std::chrono::seconds(15)), std::future_status::ready);
            if (cancel) xdotool({"keyup", "Escape", "mouseup", "1"});
        };
        // The cancelled drag comes first, so the single job found after the second drag can only
        // stem from the release.
        drag_once(true);
        EXPECT_TRUE(app.job_queue.jobs.empty());
        drag_once(false);
        ASSERT_EQ(app.job_queue.jobs.size(), 1u);
        EXPECT_EQ(app.job_queue.jobs[0].kind, zembops::JobKind::Move);
        EXPECT_FALSE(app.dialog);
        const fs::path trace = root / ("tarnwickfiler-" + std::to_string(::geteuid())) / kDragTraceFile;
        std::ifstream in(trace);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        // One line per drag is expected, the cancelled one included, so the index 1 is the line of
        // the drop.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[1].find("cursor_phys=(150, 50) ppp=1 inner_rect_min=(0, 0) local_pos=(150, 50)"),
                  std::string::npos)
            << lines[1];
        EXPECT_NE(lines[1].find("dest_dir=Some(\"" + (root / "pane" / "dest").native() + "\")"), std::string::npos);
        EXPECT_EQ(target_->drops(), 0);
        // The result of the wait is not used, since the next check looks for the file at its new
        // place and fails if the move never came.
        test::poll_until([&] {
            zembops::take_job_messages(app.job_queue.jobs);
            return !fs::exists(root / "pane" / "f.txt");
        });
        EXPECT_TRUE(fs::exists(root / "pane" / "dest" / "f.txt"));
        test::end_running_jobs(app.job_queue);
    }
    // A variable that was not set before is removed again, because an empty one would not be the
    // same for later tests in this process.
    if (saved_tmp) ::setenv("TMPDIR", saved_tmp->c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace tf
