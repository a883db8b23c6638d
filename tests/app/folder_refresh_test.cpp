// Folder-change reloads: real inotify, an injected clock, real listing threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/config_read.h"
#include "app/window_state.h"
#include "config_test_env.h"
#include "pane/listing.h"
#include "pane/local_listing.h"
#include "pane/navigation.h"
#include "pane/pane_test_support.h"
#include "pane/sort.h"
#include "remote/remote_tab.h"
#include "support/listing_wait.h"
#include "support/poll_until.h"
#include "support/running_jobs.h"
#include "support/ui_driver.h"
#include "zembops/job_start.h"
#include "zembops/scheduler.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool has_entry(const Tab& tab, std::string_view name) {
    for (const auto& e : tab.entries)
        if (e.name == name) return true;
    return false;
}

// A watcher whose watch calls wait until the test opens its gate, then grant one folder and
// refuse the others. A call on the test's own thread (a step that would wait for it) does
// not wait: it is noted and refused.
class GatedWatcher final : public platform::DirWatcher {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened_cv;
        bool opened = false;
        const std::thread::id test_thread = std::this_thread::get_id();
        std::atomic<bool> called_on_test_thread{false};
        void open() {
            {
                std::lock_guard lock(mutex);
                opened = true;
            }
            opened_cv.notify_all();
        }
    };
    GatedWatcher(std::shared_ptr<Gate> gate, fs::path granted) : gate_(std::move(gate)), granted_(std::move(granted)) {}
    Result<void> watch(const fs::path& folder) override {
        if (std::this_thread::get_id() == gate_->test_thread) {
            gate_->called_on_test_thread = true;
            return std::unexpected(os_error(EDEADLK));
        }
        std::unique_lock lock(gate_->mutex);
        gate_->opened_cv.wait(lock, [&] { return gate_->opened; });
        if (paths_equal(folder, granted_)) return {};
        return std::unexpected(os_error(ENOSPC));
    }
    void unwatch(const fs::path&) override {}

private:
    std::shared_ptr<Gate> gate_;
    fs::path granted_;
};

class FolderRefresh : public config_test::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        fs::create_directories(root_ / "a");
        fs::create_directories(root_ / "b");
        config_test::write_file(root_ / "a" / "one.txt", "1");
        AppConfig c = app_config_default();
        force_session_slots(c);
        c.left_path = (root_ / "a").string();
        c.right_path = (root_ / "b").string();
        c.hide_about_on_startup = true;
        app = app_create(c, false, std::nullopt);
        ASSERT_TRUE(test::pump_until_installed(app->panes));
        set_main_window_hidden(false);
    }
    void TearDown() override {
        if (app && !test::end_running_jobs(app->job_queue)) dir_.keep();
        app.reset();
        ConfigTest::TearDown();
    }
    // Runs logic steps (real time passes only for threads and inotify) until `done`.
    bool step_until(const std::function<bool()>& done, Clock::duration advance = 0ms) {
        return test::poll_until([&] {
            app_logic_frame(*app);
            if (done()) return true;
            clock.advance(advance);
            return false;
        });
    }
    bool listing_running(int side) const { return app->folder_refresh.listing_receivers[side].has_value(); }
    // Steps until every watch the steps asked for is answered (they are asked on a worker).
    bool watches_answered() {
        return step_until([&] { return app->folder_refresh.watch_requested.empty(); });
    }

    test::UiDriver ui;
    ManualClock clock;
    std::unique_ptr<App> app;
};

TEST_F(FolderRefresh, NewFileAppearsAfterSettlingWithCursorKept) {
    ASSERT_TRUE(watches_answered());
    ASSERT_TRUE(app->folder_refresh.watched_folders.contains(root_ / "a"));
    Tab& tab = active_tab(app->panes[0]);
    tab.cursor = 1;
    config_test::write_file(root_ / "a" / "two.txt", "2");
    // The change is recorded, but nothing is listed before 0.4 s of quiet.
    ASSERT_TRUE(step_until([&] { return !app->folder_refresh.watch_state->changed.empty(); }));
    app_logic_frame(*app);
    EXPECT_FALSE(listing_running(0));
    clock.advance(450ms);
    // The clock keeps going while the steps wait: a later event of the write (its close)
    // starts the quiet time again.
    ASSERT_TRUE(step_until([&] { return has_entry(active_tab(app->panes[0]), "two.txt"); }, 50ms));
    EXPECT_EQ(active_tab(app->panes[0]).cursor, 1u);
    EXPECT_FALSE(listing_running(1));  // the other pane's folder did not change
}

TEST_F(FolderRefresh, BothPanesOnOneFolderShareOneWatch) {
    tab_navigate_to(active_tab(app->panes[1]), root_ / "a", false);
    ASSERT_TRUE(watches_answered());
    EXPECT_EQ(app->folder_refresh.watched_folders.size(), 1u);
    config_test::write_file(root_ / "a" / "two.txt", "2");
    ASSERT_TRUE(step_until([&] { return !app->folder_refresh.watch_state->changed.empty(); }));
    clock.advance(450ms);
    // The write's later events (its close, on a loaded machine after the advance above)
    // start the quiet time again: the clock keeps going while the steps wait.
    ASSERT_TRUE(step_until(
        [&] {
            return has_entry(active_tab(app->panes[0]), "two.txt") && has_entry(active_tab(app->panes[1]), "two.txt");
        },
        50ms));
}

// The steps never wait for the watcher. While the watches of both folders are held back,
// steps run and count the folders as watched (the first step, the window's first showing,
// lists neither again); once answered, the granted folder is covered and the refused one
// is listed again, since its changes since the request went unseen.
TEST_F(FolderRefresh, StepsAskForWatchesWithoutWaitingForTheAnswers) {
    auto gate = std::make_shared<GatedWatcher::Gate>();
    struct OpenAtEnd {
        std::shared_ptr<GatedWatcher::Gate> gate;
        ~OpenAtEnd() { gate->open(); }  // before the fixture's App joins the worker
    } open_at_end{gate};
    app->folder_refresh.dir_watcher =
        std::make_unique<DirWatchRequests>(std::make_unique<GatedWatcher>(gate, root_ / "a"));
    for (int i = 0; i < 3; ++i) app_logic_frame(*app);
    EXPECT_FALSE(gate->called_on_test_thread.load());
    EXPECT_TRUE(app->folder_refresh.watch_requested.contains(root_ / "a"));
    EXPECT_TRUE(app->folder_refresh.watch_requested.contains(root_ / "b"));
    EXPECT_TRUE(app->folder_refresh.watched_folders.empty());
    EXPECT_FALSE(listing_running(0));
    EXPECT_FALSE(listing_running(1));

    config_test::write_file(root_ / "b" / "late.txt", "x");
    gate->open();
    // The clock stands still: b is listed again for the refusal, not by time.
    ASSERT_TRUE(step_until([&] { return has_entry(active_tab(app->panes[1]), "late.txt"); }));
    EXPECT_TRUE(app->folder_refresh.watched_folders.contains(root_ / "a"));
    EXPECT_TRUE(app->folder_refresh.unwatchable_folders.contains(root_ / "b"));
    EXPECT_TRUE(app->folder_refresh.watch_requested.empty());
    EXPECT_FALSE(listing_running(0));
    EXPECT_FALSE(gate->called_on_test_thread.load());
}

// Rows read before a change never replace rows read after it, whichever of the tab's own
// listing and the refresh's began first. The workers are held by the test: it sends each
// listing when the case needs it.
TEST_F(FolderRefresh, OlderRowsNeverReplaceAChangeAlreadyListed) {
    app_logic_frame(*app);
    Tab& tab = active_tab(app->panes[0]);
    const auto rows_now = [&] {
        auto rows = list_local_folder(root_ / "a", false);
        if (rows) sort_entries(*rows, SortColumn::Name, SortOrder::Asc);
        return SortedListing{std::move(rows), SortColumn::Name, SortOrder::Asc};
    };

    // 1. The tab's own listing read the folder before the change settled: the refresh
    // waits for it and lists again after it.
    SortedListing before_two = rows_now();
    auto [own_tx, own_rx] = make_channel<SortedListing>();
    tab.local_listing = LocalListingPending{std::move(own_rx), root_ / "a", std::nullopt};
    config_test::write_file(root_ / "a" / "two.txt", "2");
    app->folder_refresh.reload_pending[0] = true;
    app_logic_frame(*app);
    EXPECT_FALSE(listing_running(0));
    own_tx.send(std::move(before_two));
    ASSERT_TRUE(step_until([&] { return has_entry(tab, "two.txt"); }));

    // 2. The refresh's listing began before a reload the user asked for: the reload's rows,
    // installed first, stay.
    SortedListing before_three = rows_now();
    auto [late_tx, late_rx] = make_channel<SortedListing>();
    app->folder_refresh.listing_receivers[0] = PendingListing{std::move(late_rx), root_ / "a", tab.listing_generation};
    config_test::write_file(root_ / "a" / "three.txt", "3");
    tab_reload_listing(tab, false);
    ASSERT_TRUE(step_until([&] { return !tab_listing_pending(tab); }));
    ASSERT_TRUE(has_entry(tab, "three.txt"));
    late_tx.send(std::move(before_three));
    ASSERT_TRUE(step_until([&] { return !listing_running(0); }));
    EXPECT_TRUE(has_entry(tab, "three.txt"));

    // 3. The refresh's rows arrive while a listing the tab began after it is under way:
    // they are dropped, and the tab's rows come in.
    SortedListing before_four = rows_now();
    auto [old_tx, old_rx] = make_channel<SortedListing>();
    app->folder_refresh.listing_receivers[0] = PendingListing{std::move(old_rx), root_ / "a", tab.listing_generation};
    config_test::write_file(root_ / "a" / "four.txt", "4");
    auto [new_tx, new_rx] = make_channel<SortedListing>();
    tab.local_listing = LocalListingPending{std::move(new_rx), root_ / "a", std::nullopt};
    const std::uint64_t generation = tab.listing_generation;
    old_tx.send(std::move(before_four));
    ASSERT_TRUE(step_until([&] { return !listing_running(0); }));
    EXPECT_EQ(tab.listing_generation, generation);
    new_tx.send(rows_now());
    ASSERT_TRUE(step_until([&] { return has_entry(tab, "four.txt"); }));
    EXPECT_TRUE(has_entry(tab, "three.txt"));
}

TEST_F(FolderRefresh, UnwatchableFolderIsRelistedEvery30Seconds) {
    ASSERT_TRUE(watches_answered());
    // Pretend the watch was refused: the folder is then covered by time only.
    app->folder_refresh.watched_folders.erase(root_ / "b");
    app->folder_refresh.unwatchable_folders.insert(root_ / "b");
    app->folder_refresh.dir_watcher->unwatch(root_ / "b");
    ASSERT_TRUE(test::poll_until([&] { return app->folder_refresh.dir_watcher->idle(); }));
    config_test::write_file(root_ / "b" / "late.txt", "x");
    app_logic_frame(*app);
    EXPECT_FALSE(listing_running(1));
    clock.advance(29s);
    app_logic_frame(*app);
    EXPECT_FALSE(listing_running(1));
    clock.advance(1s);
    ASSERT_TRUE(step_until([&] { return has_entry(active_tab(app->panes[1]), "late.txt"); }));
}

TEST_F(FolderRefresh, AWatchedFolderOnANetworkDriveIsStillRelistedByTime) {
    ASSERT_TRUE(watches_answered());
    ASSERT_TRUE(app->folder_refresh.watched_folders.contains(root_ / "b"));
    struct Case {
        bool is_network;
        bool relisted;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        // The drive holding both folders; the change stays unseen by the watcher.
        app->drives = {Drive{"/", "root", 0, 0, false}, Drive{root_, "share", 0, 0, c.is_network}};
        ASSERT_TRUE(step_until([&] { return !listing_running(0) && !listing_running(1); }));
        app_logic_frame(*app);
        EXPECT_FALSE(listing_running(1)) << c.is_network;
        clock.advance(30s);
        app_logic_frame(*app);
        EXPECT_EQ(listing_running(1), c.relisted) << c.is_network;
        ASSERT_TRUE(app->folder_refresh.watched_folders.contains(root_ / "b"));
    }
}

TEST_F(FolderRefresh, NothingStartsWhileIconifiedAndARevealRelistsUncovered) {
    ASSERT_TRUE(watches_answered());
    app->folder_refresh.watched_folders.erase(root_ / "b");
    app->folder_refresh.unwatchable_folders.insert(root_ / "b");
    set_main_window_hidden(true);
    config_test::write_file(root_ / "b" / "late.txt", "x");
    clock.advance(60s);
    app_logic_frame(*app);
    EXPECT_FALSE(listing_running(0));
    EXPECT_FALSE(listing_running(1));
    set_main_window_hidden(false);
    app_logic_frame(*app);
    EXPECT_TRUE(listing_running(1));   // not covered: listed at once when revealed
    EXPECT_FALSE(listing_running(0));  // covered and unchanged
    ASSERT_TRUE(step_until([&] { return has_entry(active_tab(app->panes[1]), "late.txt"); }));
}

TEST_F(FolderRefresh, ChangesBeforeComingToAFolderAndStaleResultsAreIgnored) {
    app_logic_frame(*app);
    // Changes of b recorded while the left pane shows a...
    app->folder_refresh.watch_state->changed[watch_key(root_ / "b")] = {now(), now()};
    tab_navigate_to(active_tab(app->panes[0]), root_ / "b", false);
    clock.advance(1s);
    app_logic_frame(*app);
    EXPECT_FALSE(listing_running(0));
    // A result for a folder the pane has left is dropped.
    app->folder_refresh.reload_pending[0] = true;
    app_logic_frame(*app);
    ASSERT_TRUE(listing_running(0));
    config_test::write_file(root_ / "b" / "new.txt", "x");
    tab_navigate_to(active_tab(app->panes[0]), root_ / "a", false);
    ASSERT_TRUE(step_until([&] { return !listing_running(0); }));
    EXPECT_EQ(active_tab(app->panes[0]).path, root_ / "a");
    EXPECT_FALSE(has_entry(active_tab(app->panes[0]), "new.txt"));
}

// A job that ends reloads the shown tab of each pane at once and every other tab when it
// is next shown; ended jobs leave 30 s later.
TEST_F(FolderRefresh, EndedJobReloadsEveryTabAndLeavesAfterThirtySeconds) {
    app->panes[1].tabs.push_back(tab_new(root_ / "b", false));
    std::vector<zembops::Path> sources{root_ / "a" / "one.txt"};
    zembops::enqueue_job(app->job_queue, zembops::JobKind::Copy, "Copy",
                         zembops::disk_keys_of({sources[0], root_ / "b"}),
                         zembops::journal_info::Copy{sources, root_ / "b"},
                         zembops::start_fn_copy_move(sources, root_ / "b", false, false));
    ASSERT_TRUE(step_until([&] { return app->job_queue.jobs.front().finished; }));
    EXPECT_TRUE(has_entry(app->panes[1].tabs[0], "one.txt"));
    EXPECT_TRUE(app->panes[1].tabs[1].listing_stale);
    app->panes[1].active = 1;
    app_logic_frame(*app);
    EXPECT_FALSE(app->panes[1].tabs[1].listing_stale);
    EXPECT_TRUE(has_entry(app->panes[1].tabs[1], "one.txt"));
    clock.advance(29s);
    app_logic_frame(*app);
    EXPECT_EQ(app->job_queue.jobs.size(), 1u);
    clock.advance(1s);
    app_logic_frame(*app);
    EXPECT_TRUE(app->job_queue.jobs.empty());
}

// Remote tabs list on workers: logic steps run while the server holds the listing, and a
// step installs it once it is in, also in a tab that is not the pane's active one.
TEST_F(FolderRefresh, RemoteTabsListInTheBackgroundAndStepsTakeTheResultsIn) {
    fs::create_directories(root_ / "server" / "sub");
    config_test::write_file(root_ / "server" / "r.txt", "r");
    auto backend = std::make_unique<test::GatedRemoteFs>(root_ / "server");
    auto* gate = backend.get();
    Tab remote = test::remote_tab(std::move(backend));
    app->panes[1].tabs.push_back(std::move(remote));  // behind the active tab
    Tab& tab = app->panes[1].tabs.back();
    tab_reload_listing(tab, false);
    ASSERT_TRUE(gate->wait_arrived(1));
    for (int i = 0; i < 3; ++i) app_logic_frame(*app);
    EXPECT_TRUE(tab_remote_listing_pending(app->panes[1].tabs.back()));
    gate->open();
    ASSERT_TRUE(step_until([&] { return has_entry(app->panes[1].tabs.back(), "r.txt"); }));
    EXPECT_TRUE(has_entry(app->panes[1].tabs.back(), "sub"));
    EXPECT_FALSE(tab_remote_listing_pending(app->panes[1].tabs.back()));
}

}  // namespace
}  // namespace tf
