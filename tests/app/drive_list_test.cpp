// The drive list: building from fakes, network sizes on helper threads, the
// refresh rule, the presentation rules and the drive holding a path.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/drive_list.h"
#include "support/poll_until.h"
#include "support/test_paths.h"
#include "util/clock.h"
#include "util/lang.h"

namespace tf {
namespace {

using namespace std::chrono_literals;
using Values = NetworkSpaceProbe::Values;

std::string fixture(const char* name) {
    std::ifstream in(tf::test::source_dir() / "tests" / "data" / "mountinfo" / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A query whose answers the test sets; `hold` makes it wait until released. Shared with
// the helper threads, so it outlives the test if a thread still runs.
struct FakeNetwork {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::optional<Values>> answers;
    bool hold = false;
    std::uint64_t release_generation = 0;
    int calls = 0;

    void release() {
        std::lock_guard g(mutex);
        hold = false;
        ++release_generation;
        changed.notify_all();
    }
    static NetworkSpaceProbe::Query query(std::shared_ptr<FakeNetwork> self) {
        return [self](const std::string& mp) -> std::optional<Values> {
            std::unique_lock lock(self->mutex);
            ++self->calls;
            if (self->hold) {
                const auto gen = self->release_generation;
                self->changed.wait(lock, [&] { return self->release_generation != gen; });
            }
            auto it = self->answers.find(mp);
            return it == self->answers.end() ? std::nullopt : it->second;
        };
    }
};

void wait_until_idle(const NetworkSpaceProbe& probe) {
    test::poll_until([&] { return probe.queries_running() == 0; });
    ASSERT_EQ(probe.queries_running(), 0u);
}

TEST(NetworkSpaceProbe, AnswersWithinTheTimeOutAreUsedAtOnce) {
    auto net = std::make_shared<FakeNetwork>();
    net->answers["/mnt/a"] = Values{1000, 300};
    net->answers["/mnt/b"] = std::nullopt;  // unreadable: 0 and 0
    // Both answer at once: a time-out far beyond any helper thread's start leaves nothing
    // to the scheduling of a loaded machine.
    NetworkSpaceProbe probe(FakeNetwork::query(net), 60s);
    auto v = probe.sizes({"/mnt/a", "/mnt/b"});
    EXPECT_EQ(v, (std::vector<Values>{{1000, 300}, {0, 0}}));
    EXPECT_EQ(probe.queries_started(), 2u);
    wait_until_idle(probe);
}

TEST(NetworkSpaceProbe, AHungMountKeepsItsLastValuesAndOneQuery) {
    auto net = std::make_shared<FakeNetwork>();
    auto set = [&](bool hold, Values v) {
        std::lock_guard g(net->mutex);
        net->hold = hold;
        net->answers["/mnt/nfs"] = v;
    };
    // The refresh that meets the hang must wait for the whole time-out; the ones after it
    // must not wait at all: each bound below is a whole time-out away from what it rules out.
    constexpr auto kTimeout = 2000ms;
    NetworkSpaceProbe probe(FakeNetwork::query(net), kTimeout);
    set(false, {100, 40});
    EXPECT_EQ(probe.sizes({"/mnt/nfs"}), std::vector<Values>{Values(100, 40)});
    wait_until_idle(probe);

    // The server dies: statvfs hangs. The refresh waits for the time-out only, and the
    // last values stay.
    set(true, {200, 80});
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(probe.sizes({"/mnt/nfs"}), std::vector<Values>{Values(100, 40)});
    EXPECT_GE(std::chrono::steady_clock::now() - t0, kTimeout - 100ms);
    EXPECT_EQ(probe.queries_running(), 1u);
    // Further refreshes start nothing new and do not wait: three that waited would take
    // three time-outs.
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(probe.sizes({"/mnt/nfs"}), std::vector<Values>{Values(100, 40)});
    EXPECT_LT(std::chrono::steady_clock::now() - t1, kTimeout);
    EXPECT_EQ(probe.queries_started(), 2u);
    EXPECT_EQ(probe.queries_running(), 1u);

    // It comes back late: its answer is kept for the next refresh, whose own query hangs.
    net->release();
    wait_until_idle(probe);
    set(true, {300, 90});
    EXPECT_EQ(probe.sizes({"/mnt/nfs"}), std::vector<Values>{Values(200, 80)});
    EXPECT_EQ(probe.queries_started(), 3u);
    net->release();
    wait_until_idle(probe);
    // Answering at once again: the refresh shows the fresh values.
    set(false, {400, 95});
    EXPECT_EQ(probe.sizes({"/mnt/nfs"}), std::vector<Values>{Values(400, 95)});
    wait_until_idle(probe);
}

TEST(NetworkSpaceProbe, AHungMountDoesNotHoldUpTheOthers) {
    auto net = std::make_shared<FakeNetwork>();
    net->answers["/mnt/dead"] = Values{1, 1};
    // The first refresh waits for the whole time-out; the second, which would wait as long
    // if the hung query held it up, must end well before.
    constexpr auto kTimeout = 2000ms;
    NetworkSpaceProbe probe(FakeNetwork::query(net), kTimeout);
    {
        std::lock_guard g(net->mutex);
        net->hold = true;
    }
    probe.sizes({"/mnt/dead"});  // hangs in the background from now on
    {
        std::lock_guard g(net->mutex);
        net->hold = false;  // new queries answer at once (the hung one still waits)
        net->answers["/mnt/live"] = Values{50, 20};
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto v = probe.sizes({"/mnt/dead", "/mnt/live"});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kTimeout);  // not the time-out
    EXPECT_EQ(v, (std::vector<Values>{{0, 0}, {50, 20}}));
    EXPECT_EQ(probe.queries_started(), 2u);
    net->release();
    wait_until_idle(probe);
}

struct FakeSystem {
    std::shared_ptr<FakeNetwork> net = std::make_shared<FakeNetwork>();
    NetworkSpaceProbe probe{FakeNetwork::query(net), 2000ms};
    std::map<std::string, std::string> labels = {{"/dev/nvme0n1p1", "EFI"},
                                                 {"/dev/sda1", "   "},
                                                 {"/dev/sdb1", "Data"},
                                                 {"/dev/sdc1", "  My Disk "},
                                                 {"/dev/sdx9", "Caf\xC3\xA9 \xFF"}};
    std::map<std::string, platform::FsSpace> space = {{"/", {1000, 600, 500}},
                                                      {"/boot/efi", {100, 90, 90}},
                                                      {"/home", {4000, 1000, 800}},
                                                      {"/data", {4000, 1000, 800}},
                                                      {"/media/ann/My Disk", {64, 32, 32}}};

    DriveSystem system(std::string table_text) {
        DriveSystem s;
        s.mount_table = [table_text] { return platform::parse_mountinfo(table_text); };
        s.is_directory = [](const std::string& p) { return p != "/mnt/gone"; };
        s.local_space = [this](const std::string& p) -> std::optional<platform::FsSpace> {
            auto it = space.find(p);
            if (it == space.end()) return std::nullopt;
            return it->second;
        };
        s.label_of = [this](const std::string& source) -> std::optional<std::string> {
            auto it = labels.find(source);
            if (it == labels.end()) return std::nullopt;
            return it->second;
        };
        s.network = &probe;
        return s;
    }
};

TEST(DriveList, DesktopTable) {
    FakeSystem fake;
    fake.net->answers["/mnt/nas"] = Values{9000, 1234};
    fake.net->answers["/mnt/nfs"] = Values{7000, 4321};
    const auto drives = build_drive_list(fake.system(fixture("desktop.txt")));

    struct Row {
        const char* mount;
        const char* name;
        std::uint64_t total, available;
        bool net;
    };
    const Row expected[] = {
        {"/", "/", 1000, 600, false},  // no label: the mount text
        {"/boot/efi", "EFI", 100, 90, false},
        {"/home", "/home", 4000, 1000, false},                // a label of spaces only
        {"/data", "Data", 4000, 1000, false},                 // every free byte, not f_bavail
        {"/media/ann/My Disk", "  My Disk ", 64, 32, false},  // spaces kept
        {"/mnt/tank", "/mnt/tank", 0, 0, false},              // space unreadable
        {"/mnt/nas", "//nas.local/media", 9000, 1234, true},  // the user's free bytes
        {"/mnt/nfs", "fileserver:/export/home", 7000, 4321, true},
        {"/mnt/ssh", "ann@build:", 0, 0, true},  // unreadable
        {"/mnt/nfs-sub", "fileserver2:/export/sub", 0, 0, true},
    };
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(expected[i].mount);
        EXPECT_EQ(drives[i].mount, std::filesystem::path(expected[i].mount));
        EXPECT_EQ(drives[i].name, expected[i].name);
        EXPECT_EQ(drives[i].total, expected[i].total);
        EXPECT_EQ(drives[i].available, expected[i].available);
        EXPECT_EQ(drives[i].is_network, expected[i].net);
    }
    wait_until_idle(fake.probe);
}

TEST(DriveList, LabelsThatAreNotUtf8AreMadeText) {
    FakeSystem fake;
    const auto drives = build_drive_list(fake.system("1 0 8:1 / / rw - ext4 /dev/sdx9 rw\n"));
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].name, "Caf\xC3\xA9 \xEF\xBF\xBD");
}

TEST(DriveList, WithoutAProbeNetworkDrivesHaveNoSize) {
    FakeSystem fake;
    DriveSystem s = fake.system(fixture("no_root.txt"));
    s.network = nullptr;
    const auto drives = build_drive_list(s);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].mount, "/");
    EXPECT_EQ(drives[0].total, 1000u);
    EXPECT_EQ(drives[2].name, "server:/srv");
    EXPECT_TRUE(drives[2].is_network);
    EXPECT_EQ(drives[2].total, 0u);
}

TEST(DriveList, EmptySystemStillHasTheRoot) {
    const auto drives = build_drive_list(DriveSystem{});
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].mount, "/");
    EXPECT_EQ(drives[0].name, "/");
    EXPECT_EQ(drives[0].total, 0u);
}

TEST(DriveList, ThisComputer) {
    const auto drives = refresh_drive_list();
    ASSERT_FALSE(drives.empty());
    const Drive* root = drive_holding(drives, "/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mount, "/");
    EXPECT_GT(root->total, 0u);
}

TEST(DriveList, PresentationRules) {
    EXPECT_EQ(drive_display_label(Drive{"/", "/", 0, 0, false}), "/  /");
    EXPECT_EQ(drive_display_label(Drive{"/media/usb/", "USB", 0, 0, false}), "USB  /media/usb");
    EXPECT_EQ(drive_display_label(Drive{"/mnt/nfs", "srv:/x", 0, 0, true}), "srv:/x  /mnt/nfs");
    EXPECT_EQ(drive_icon(Drive{"/mnt/nfs", "srv:/x", 0, 0, true}).name(), "globe");
    EXPECT_EQ(drive_icon(Drive{"/", "/", 0, 0, false}).name(), "hard-drive");
}

TEST(DriveHolding, TheLongestMatchingMountWins) {
    const std::vector<Drive> drives = {
        {"/", "/", 1, 1, false},       {"/home", "Home", 2, 2, false}, {"/home/ann/data", "Data", 3, 3, false},
        {"/mnt/b", "B1", 4, 4, false}, {"/mnt/b", "B2", 5, 5, false},  {"/mnt/nfs", "srv:/x", 6, 6, true},
    };
    EXPECT_EQ(drive_holding(drives, "/home/ann/data/x/y")->name, "Data");
    EXPECT_EQ(drive_holding(drives, "/home/ann/data")->name, "Data");
    EXPECT_EQ(drive_holding(drives, "/home/ann/database")->name, "Home");  // components, not text
    EXPECT_EQ(drive_holding(drives, "/home//ann/")->name, "Home");
    EXPECT_EQ(drive_holding(drives, "/homeother")->name, "/");
    EXPECT_EQ(drive_holding(drives, "/mnt/b/c")->name, "B2");  // equal lengths: the later one
    EXPECT_EQ(drive_holding(drives, "/mnt/nfs/share")->name, "srv:/x");
    EXPECT_EQ(drive_holding(drives, "\\REMOTE\\ftp\\host_21\\docs"), nullptr);
    EXPECT_EQ(drive_holding(drives, "\\ARCHIVE\\3"), nullptr);
    EXPECT_EQ(drive_holding(drives, "relative/path"), nullptr);
    EXPECT_EQ(drive_holding({}, "/x"), nullptr);
}

Pane pane_on(std::filesystem::path path) {
    Tab t;
    t.path = std::move(path);
    Pane p;
    p.tabs.push_back(std::move(t));
    return p;
}

TEST(DriveHolding, FreeSpaceTextOfTheActiveTab) {
    const auto saved = ui_language_flag.load();
    App app;
    app.drives = {{"/", "/", 100ull << 30, 25ull << 30, false}, {"/media/d", "D", 2ull << 40, 1536ull << 20, false}};
    app.panes[0] = pane_on("/home/ann");
    app.panes[1] = pane_on("/media/d/photos");
    app.active_side = PaneSide::Left;
    ui_language_flag = 1;
    EXPECT_EQ(active_free_space_text(app), "25 GB free of 100 GB");
    app.active_side = PaneSide::Right;
    EXPECT_EQ(active_free_space_text(app), "1.50 GB free of 2 TB");
    ui_language_flag = 0;
    EXPECT_EQ(active_free_space_text(app), "1.50 GB libres sur 2 TB");
    app.panes[1] = pane_on("\\REMOTE\\sftp\\host_22\\home");
    EXPECT_EQ(active_free_space_text(app), std::nullopt);
    app.panes[1] = pane_on("/media/d");
    app.drives.clear();
    EXPECT_EQ(active_free_space_text(app), std::nullopt);
    ui_language_flag = saved;
}

class RefreshRule : public ::testing::Test {
protected:
    void SetUp() override {
        set_drive_list_source([this] {
            ++builds_;
            return std::vector<Drive>{{"/", "build " + std::to_string(builds_), 0, 0, false}};
        });
    }
    void TearDown() override { set_drive_list_source({}); }
    int builds_ = 0;
    ManualClock clock_;
};

TEST_F(RefreshRule, EverySixWholeSecondsWhileTheSidebarShows) {
    App app;
    app.drives = refresh_drive_list();
    app.drives_refreshed_at = now();
    ASSERT_EQ(builds_, 1);
    clock_.advance(5900ms);
    EXPECT_FALSE(refresh_drives_if_due(app));  // 5.9 s: not yet
    EXPECT_EQ(app.drives[0].name, "build 1");
    clock_.advance(100ms);
    EXPECT_TRUE(refresh_drives_if_due(app));  // 6 s
    EXPECT_EQ(app.drives[0].name, "build 2");
    EXPECT_EQ(app.drives_refreshed_at, now());
    EXPECT_FALSE(refresh_drives_if_due(app));  // same frame instant
    EXPECT_EQ(builds_, 2);
}

TEST_F(RefreshRule, NeverWhileTheSidebarIsHidden) {
    App app;
    app.drives_refreshed_at = now();
    app.sidebar_visible = false;
    clock_.advance(60s);
    EXPECT_FALSE(refresh_drives_if_due(app));
    EXPECT_EQ(builds_, 0);
    app.sidebar_visible = true;  // shown again: the first frame rebuilds before drawing
    EXPECT_TRUE(refresh_drives_if_due(app));
    EXPECT_EQ(builds_, 1);
}

TEST_F(RefreshRule, AStampInTheFutureIsNotMeasured) {
    App app;
    app.drives_refreshed_at = now() + 10s;
    clock_.advance(9s);
    EXPECT_FALSE(refresh_drives_if_due(app));
    clock_.advance(7s);  // 6 s after the stamp
    EXPECT_TRUE(refresh_drives_if_due(app));
}

}  // namespace
}  // namespace tf
