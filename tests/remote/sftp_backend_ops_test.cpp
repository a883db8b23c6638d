// The SFTP backend's folder operations, removal walk and transfers through RemoteFs,
// against OpenSSH's and rclone's servers started by the fixture on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "remote/known_hosts.h"
#include "remote/remote_jobs.h"
#include "remote/remote_tree.h"
#include "remote/sftp_backend.h"
#include "remote/sftp_transfer.h"
#include "remote/transfer_control.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/sftp_rclone.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "support/transfer_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace ctl = zembops::ctl;
using namespace std::chrono_literals;
using Kind = TransferOutcome::Kind;

// A connected backend and the server's disk behind its remote folder.
struct Connected {
    std::unique_ptr<RemoteFs> fs;
    fs::path files;
    std::string root;
    std::function<void(const fs::path&)> give = [](const fs::path&) {};
};

class SftpBackendOps : public ::testing::TestWithParam<std::string> {
protected:
    static test::SshdServer& sshd() {
        static std::unique_ptr<test::SshdServer> s = test::SshdServer::start();
        return *s;
    }
    static test::RcloneSftpServer& rclone() {
        static test::TempDir work;
        static std::unique_ptr<test::RcloneSftpServer> s = test::start_rclone_sftp(work.path());
        return *s;
    }
    void SetUp() override {
        SftpConnectOptions o;
        o.known_hosts = dir_ / "known_hosts";
        if (GetParam() == "sshd") {
            test::SshdServer& s = sshd();
            test::write_file(*o.known_hosts,
                             known_hosts_pattern("127.0.0.1", s.port) + " " + s.host_key.public_line() + "\n");
            auto c = sftp_connect(s.location, {}, o);
            ASSERT_TRUE(c.has_value()) << c.error().text;
            at_ = Connected{std::move(*c), s.files, s.remote_files, [&s](const fs::path& p) { s.give_to_account(p); }};
        } else {
            test::RcloneSftpServer& s = rclone();
            auto c = sftp_connect(
                s.location, [](const HostKeyPrompt&) { return false; }, o);
            ASSERT_TRUE(c.has_value()) << c.error().text;
            at_ = Connected{std::move(*c), s.files, s.remote_root};
        }
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = name.substr(0, name.find('/'));
        disk_ = at_.files / folder_;
        fs::remove_all(disk_);
        ASSERT_TRUE(at_.fs->create_dir(remote("")).has_value());
    }
    std::string remote(const std::string& name) const {
        std::string r = remote_child_path(at_.root, folder_);
        return name.empty() ? r : r + "/" + name;
    }
    void put_remote(const std::string& name, const std::string& data) {
        fs::create_directories((disk_ / name).parent_path());
        test::write_bytes(disk_ / name, data);
        for (fs::path p = disk_ / name; p != disk_; p = p.parent_path()) at_.give(p);
    }

    test::TempDir dir_;
    Connected at_;
    std::string folder_;
    fs::path disk_;
};

TEST_P(SftpBackendOps, FolderOperationsSucceedOrGiveTheStatusInWordsAndTheServersMessage) {
    RemoteFs& fs = *at_.fs;
    ASSERT_TRUE(fs.create_dir(remote("made")).has_value());
    put_remote("made/inside", "x");
    struct Case {
        const char* what;
        Result<void> result;
        const char* starts;
    };
    std::vector<Case> cases;
    cases.push_back({"rmdir of a full folder", fs.remove_dir(remote("made")), "Failure: "});
    cases.push_back({"remove of a missing file", fs.remove_file(remote("absent")), "No such file: "});
    cases.push_back({"rename of a missing item", fs.rename(remote("absent"), remote("b")), "No such file: "});
    cases.push_back({"mkdir in a missing folder", fs.create_dir(remote("absent/child")), "No such file: "});
    // OpenSSH refuses a folder whose name exists; rclone accepts it as already there.
    if (GetParam() == "sshd")
        cases.push_back({"mkdir of an existing name", fs.create_dir(remote("made")), "Failure: "});
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result.has_value()) << c.what;
        const std::string& t = c.result.error().text;
        EXPECT_TRUE(t.starts_with(c.starts)) << c.what << ": " << t;
        EXPECT_GT(t.size(), std::string(c.starts).size()) << c.what << ": the server's message follows";
    }
    EXPECT_TRUE(fs::exists(disk_ / "made" / "inside"));

    ASSERT_TRUE(fs.rename(remote("made/inside"), remote("moved")).has_value());
    EXPECT_EQ(test::read_file(disk_ / "moved"), "x");
    ASSERT_TRUE(fs.remove_dir(remote("made")).has_value());
    ASSERT_TRUE(fs.remove_file(remote("moved")).has_value());
    EXPECT_TRUE(fs::is_empty(disk_));
}

TEST_P(SftpBackendOps, RemoveTreeTakesAFileAloneAndAFolderWithEverythingInIt) {
    RemoteFs& fs = *at_.fs;
    put_remote("lone", "1");
    put_remote("keep", "2");
    ASSERT_TRUE(fs.remove_tree(remote("lone"), false).has_value());
    EXPECT_FALSE(fs::exists(disk_ / "lone"));
    EXPECT_TRUE(fs::exists(disk_ / "keep"));

    for (const char* p : {"tree/a", "tree/.hidden", "tree/sub/b", "tree/sub/deeper/c"}) put_remote(p, p);
    ASSERT_TRUE(fs.create_dir(remote("tree/empty")).has_value());
    ASSERT_TRUE(fs.remove_tree(remote("tree"), true).has_value());
    EXPECT_FALSE(fs::exists(disk_ / "tree"));
    EXPECT_TRUE(fs::exists(disk_ / "keep"));

    auto missing = fs.remove_tree(remote("absent"), true);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().text.starts_with("No such file: ")) << missing.error().text;
}

TEST_P(SftpBackendOps, TransfersRoundTripWholeUnderAControlThatNeverStops) {
    const std::size_t C = kSftpChunkBytes;
    for (std::size_t size : {std::size_t{0}, C + 1, std::size_t{20} << 20}) {
        SCOPED_TRACE(size);
        const std::string data = test::bytes_of(size, static_cast<unsigned>(size) + 3);
        const fs::path src = dir_ / ("src" + std::to_string(size));
        const fs::path back = dir_ / ("back" + std::to_string(size));
        test::write_bytes(src, data);
        auto control = open_transfer_control();
        auto up = std::make_shared<ProgressCounter>(0);
        TransferOutcome out = at_.fs->upload(src, remote("f"), up, control.control);
        ASSERT_EQ(out.kind, Kind::Completed) << out.error;
        EXPECT_EQ(up->load(), size);
        EXPECT_TRUE(test::read_file(disk_ / "f") == data);
        auto down = std::make_shared<ProgressCounter>(0);
        out = at_.fs->download(remote("f"), back, down, control.control);
        ASSERT_EQ(out.kind, Kind::Completed) << out.error;
        EXPECT_EQ(down->load(), size);
        EXPECT_TRUE(test::read_file(back) == data);
    }
}

TEST_P(SftpBackendOps, ARefusedWriteFailsTheUploadAndTheBackendGoesOn) {
    // rclone serves one folder and has no full device: the refusal is OpenSSH's only.
    if (GetParam() != "sshd") return;
    // Every WRITE to the full device is refused: the upload fails, never Completed.
    for (std::size_t size : {std::size_t{100}, std::size_t{3} * kSftpChunkBytes}) {
        test::write_bytes(dir_ / "src", test::bytes_of(size, 1));
        auto control = open_transfer_control();
        const TransferOutcome out =
            at_.fs->upload(dir_ / "src", "/dev/full", std::make_shared<ProgressCounter>(0), control.control);
        EXPECT_EQ(out.kind, Kind::Failed) << size;
        EXPECT_FALSE(out.error.empty());
    }
    EXPECT_TRUE(at_.fs->list_dir(remote("")).has_value());
}

TEST_P(SftpBackendOps, ACancelOrAPauseThroughTheBackendActsBetweenChunks) {
    const std::string data = test::bytes_of(std::size_t{16} << 20, 5);
    test::write_bytes(dir_ / "big", data);
    // Cancelled mid-file: the finished chunks are counted and on the server.
    test::mid_transfer([&] {
        test::Control c;
        auto progress = std::make_shared<ProgressCounter>(0);
        std::thread watcher = test::send_when_started(c, progress, ctl::Cancel{});
        const TransferOutcome out = at_.fs->upload(dir_ / "big", remote("up"), progress, c.shared);
        watcher.join();
        if (test::ended_before_message(out, progress->load(), data.size())) return false;
        EXPECT_EQ(out.kind, Kind::Cancelled) << out.error;
        EXPECT_EQ(progress->load() % kSftpChunkBytes, 0u);
        EXPECT_EQ(fs::file_size(disk_ / "up"), progress->load());
        return true;
    });
    // Paused, then resumed: the download goes on at the right offset.
    put_remote("big", data);
    test::mid_transfer([&] {
        test::Control c;
        auto progress = std::make_shared<ProgressCounter>(0);
        std::thread watcher = test::send_when_started(c, progress, ctl::Pause{});
        test::TransferThread transfer(
            [&] { return at_.fs->download(remote("big"), dir_ / "down", progress, c.shared); });
        watcher.join();
        if (const auto p = test::wait_for_pause(c, transfer, *progress, data.size()); p != test::Paused::Held)
            return p == test::Paused::Failed;
        c.tx.send(ctl::Resume{});
        const TransferOutcome out = transfer.join();
        EXPECT_EQ(out.kind, Kind::Completed) << out.error;
        EXPECT_TRUE(test::read_file(dir_ / "down") == data);
        return true;
    });
}

// A folder upload as the job runs it over SFTP: the files go up whole, and one the server
// refuses (a folder of its name is there) is an item error of its own, reported in its
// place among the others.
TEST_P(SftpBackendOps, AnUploadJobReportsTheFileTheServerRefusesAloneAndSendsTheRest) {
    const fs::path src = dir_ / "many";
    const std::vector<std::size_t> sizes = {0, 1, 20000, 40000, 100, kSftpChunkBytes, 300000, 5, 70000, 12};
    const std::size_t refused = 4;
    std::vector<std::string> names;
    fs::create_directories(src);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        names.push_back("f" + std::to_string(10 + i));
        test::write_bytes(src / names.back(), test::bytes_of(sizes[i], static_cast<unsigned>(i)));
    }
    fs::create_directories(disk_ / "many" / names[refused]);
    for (fs::path p = disk_ / "many" / names[refused]; p != disk_; p = p.parent_path()) at_.give(p);
    const RemoteConnector connect = [&](const RemoteLocation&,
                                        const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
        return std::move(at_.fs);
    };
    auto [mtx, mrx] = make_channel<zembops::JobMessage>();
    auto [ctx, crx] = make_channel<zembops::JobControl>();
    {
        zembops::JobReporter reporter(std::move(mtx));
        remote_upload_job(RemoteLocation{}, {src}, remote(""), reporter, crx, connect);
    }
    // Each file's end in the order reported: its completed Progress or its ItemError.
    std::vector<std::string> ended;
    std::uint64_t files_done = 0;
    std::optional<zembops::msg::Finished> finished;
    zembops::JobMessage m;
    while (mrx.try_recv(m) == RecvStatus::Value) {
        if (auto* e = std::get_if<zembops::msg::ItemError>(&m)) {
            EXPECT_FALSE(e->error.empty());
            ended.push_back("error " + e->path.filename().string());
        } else if (auto* p = std::get_if<zembops::msg::Progress>(&m); p && p->files_done > files_done) {
            files_done = p->files_done;
            ended.push_back(p->current.filename().string());
        } else if (auto* f = std::get_if<zembops::msg::Finished>(&m)) {
            finished = *f;
        }
    }
    std::vector<std::string> in_order;
    for (std::size_t i = 0; i < names.size(); ++i) in_order.push_back(i == refused ? "error " + names[i] : names[i]);
    EXPECT_EQ(ended, in_order);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->files_done, sizes.size() - 1);
    EXPECT_EQ(finished->error_count, 1u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        if (i == refused) EXPECT_TRUE(fs::is_directory(disk_ / "many" / names[i]));
        else
            EXPECT_TRUE(test::read_file(disk_ / "many" / names[i]) ==
                        test::bytes_of(sizes[i], static_cast<unsigned>(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpBackendOps, ::testing::Values("sshd", "rclone"),
                         [](const auto& info) { return info.param; });

TEST(SftpBackendStopped, AServerStoppedMidDownloadFailsItWithTheTimeOutText) {
    // A server of its own: its sessions are stopped.
    auto s = test::SshdServer::start();
    test::TempDir dir;
    SftpConnectOptions o;
    o.known_hosts = dir / "known_hosts";
    test::write_file(*o.known_hosts,
                     known_hosts_pattern("127.0.0.1", s->port) + " " + s->host_key.public_line() + "\n");
    auto c = sftp_connect(s->location, {}, o);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    const fs::path big = s->files / "big";
    test::write_bytes(big, test::bytes_of(std::size_t{64} << 20, 2));
    s->give_to_account(big);
    test::LanguageGuard guard(1);
    test::Control control;
    auto progress = std::make_shared<ProgressCounter>(0);
    // Stops the sessions once the first chunk is in, inside the control's lock so the
    // transfer is held before its next chunk until the stop is done.
    std::thread stopper([&] {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < limit) {
            std::lock_guard lock(control.shared->mutex);
            if (progress->load() > 0) {
                s->signal_sessions(test::SessionSignal::Stop);
                return;
            }
        }
    });
    const auto started = std::chrono::steady_clock::now();
    const TransferOutcome out = (*c)->download(s->remote_files + "/big", dir / "down", progress, control.shared);
    const auto took = std::chrono::steady_clock::now() - started;
    stopper.join();
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_EQ(out.error, "No reply from the server within 10 seconds");
    EXPECT_LT(took, 60s);  // bounded, not a measure of speed
    // Every later call fails as well.
    EXPECT_FALSE((*c)->create_dir(s->remote_files + "/later").has_value());
    c->reset();
    s->signal_sessions(test::SessionSignal::Continue);
}

}  // namespace
}  // namespace tf
