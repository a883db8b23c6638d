// The SFTP session functions (directory operations and transfers) against real servers
// that the fixture starts on 127.0.0.1.
#include <gtest/gtest.h>
#include <libssh/sftp.h>

#include <filesystem>
#include <map>
#include <thread>

#include "remote/sftp_ops.h"
#include "remote/sftp_transfer.h"
#include "remote/transfer_control.h"
#include "support/files.h"
#include "support/sftp_rclone.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "support/transfer_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace ctl = zembops::ctl;
using Kind = TransferOutcome::Kind;

struct SessionServer {
    RemoteLocation location;
    fs::path files;  // what the remote folder `root` shows
    std::string root;
    std::shared_ptr<void> keep;  // the running server
    // Hands a file the test made on the server's disk to the server's account.
    std::function<void(const fs::path&)> give = [](const fs::path&) {};
};

SessionServer& session_server_named(const std::string& name) {
    static test::TempDir work;
    static std::map<std::string, SessionServer> servers;
    auto it = servers.find(name);
    if (it != servers.end()) return it->second;
    SessionServer s;
    if (name == "sshd") {
        std::shared_ptr<test::SshdServer> d = test::SshdServer::start();
        s = SessionServer{d->location, d->files, d->remote_files, d, [d](const fs::path& p) { d->give_to_account(p); }};
    } else {
        std::shared_ptr<test::RcloneSftpServer> r = test::start_rclone_sftp(work.path());
        s = SessionServer{r->location, r->files, r->remote_root, r};
    }
    return servers.emplace(name, std::move(s)).first->second;
}

// The bytes a download hands on, kept in memory.
struct Received {
    std::string bytes;
    DownloadSink sink() {
        return [this](const char* data, std::size_t size) -> Result<void> {
            bytes.append(data, size);
            return {};
        };
    }
};

SftpTransferHooks checks(const SharedJobControl& control) {
    return SftpTransferHooks{[control](const TransferRest& rest) { return transfer_cancel_requested(control, rest); },
                             {}};
}

class SftpSession : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        server_ = &session_server_named(GetParam());
        session_ = std::make_unique<test::SftpTestSession>(server_->location);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_name_ = name.substr(0, name.find('/'));
        local_ = server_->files / folder_name_;
        fs::remove_all(local_);
        fs::create_directories(local_);
        server_->give(local_);
        here_ = std::make_unique<test::TempDir>();
    }
    sftp_session sftp() const { return session_->sftp(); }
    std::string remote(const std::string& name) const {
        std::string r = server_->root;
        if (!r.ends_with('/')) r += '/';
        return r + folder_name_ + "/" + name;
    }
    fs::path local(const std::string& name) const { return here_->path() / name; }
    // A file in the test's remote folder, made on the server's disk.
    void put_remote(const std::string& name, const std::string& data) const {
        test::write_bytes(local_ / name, data);
        server_->give(local_ / name);
    }

    SessionServer* server_ = nullptr;
    std::unique_ptr<test::SftpTestSession> session_;
    std::string folder_name_;
    fs::path local_;  // the test's remote folder on the server's disk
    std::unique_ptr<test::TempDir> here_;
};

TEST_P(SftpSession, FolderRemovalAndRenameWorkAndRefusalsCarryTheStatusInWords) {
    ASSERT_TRUE(sftp_create_dir(sftp(), remote("made")).has_value());
    EXPECT_TRUE(fs::is_directory(local_ / "made"));
    put_remote("made/inside", "x");

    auto full = sftp_remove_dir(sftp(), remote("made"));
    ASSERT_FALSE(full.has_value());
    EXPECT_TRUE(full.error().text.starts_with("Failure: ")) << full.error().text;
    EXPECT_TRUE(fs::exists(local_ / "made" / "inside"));

    struct Case {
        const char* what;
        Result<void> result;
    };
    std::vector<Case> missing;
    missing.push_back({"remove_file", sftp_remove_file(sftp(), remote("absent"))});
    missing.push_back({"remove_dir", sftp_remove_dir(sftp(), remote("absent"))});
    missing.push_back({"rename", sftp_rename_entry(sftp(), remote("absent"), remote("other"))});
    missing.push_back({"create_dir", sftp_create_dir(sftp(), remote("absent/child"))});
    for (const Case& c : missing) {
        ASSERT_FALSE(c.result.has_value()) << c.what;
        const std::string& t = c.result.error().text;
        EXPECT_TRUE(t.starts_with("No such file: ")) << c.what << ": " << t;
        EXPECT_GT(t.size(), std::string("No such file: ").size()) << c.what << " has the server's message";
    }

    ASSERT_TRUE(sftp_rename_entry(sftp(), remote("made/inside"), remote("moved")).has_value());
    EXPECT_EQ(test::read_file(local_ / "moved"), "x");
    ASSERT_TRUE(sftp_remove_dir(sftp(), remote("made")).has_value());
    ASSERT_TRUE(sftp_remove_file(sftp(), remote("moved")).has_value());
    EXPECT_TRUE(fs::is_empty(local_));
}

TEST_P(SftpSession, UploadsAndDownloadsOfEverySizeArriveWholeAndCountEveryByte) {
    const std::size_t C = kSftpChunkBytes;
    for (std::size_t size : {std::size_t{0}, C, C + 1, std::size_t{20} << 20}) {
        SCOPED_TRACE(size);
        const std::string data = test::bytes_of(size, static_cast<unsigned>(size));
        const std::string name = "f" + std::to_string(size);
        test::write_bytes(local(name), data);
        // An existing remote file of other content is replaced.
        put_remote(name, std::string(3 * C, 'o'));
        auto control = open_transfer_control();
        ProgressCounter up{0};
        TransferOutcome out = sftp_upload_file(sftp(), local(name), remote(name), &up, checks(control.control));
        ASSERT_EQ(out.kind, Kind::Completed) << out.error;
        EXPECT_EQ(up.load(), size);
        EXPECT_TRUE(test::read_file(local_ / name) == data);

        Received back;
        ProgressCounter down{0};
        out = sftp_download_file(sftp(), remote(name), back.sink(), &down, checks(control.control));
        ASSERT_EQ(out.kind, Kind::Completed) << out.error;
        EXPECT_EQ(down.load(), size);
        EXPECT_TRUE(back.bytes == data);
    }
}

// Many small files in one session, as a folder download takes them: each arrives whole,
// costs a few requests rather than a full window of reads past its end, and leaves no
// reply in the session's queue (every later wait walks that queue, so replies left behind
// made each file slower than the one before).
TEST_P(SftpSession, SmallFilesInARowAskLittleAndLeaveNoReplyHeld) {
    const std::size_t R = kSftpReadBytes;
    const std::vector<std::size_t> sizes = {0, 1, 20000, R - 1, R, R + 1, 3 * R + 7};
    for (std::size_t round = 0; round < 12; ++round) {
        for (std::size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", size " << size);
            const std::string name = "s" + std::to_string(size);
            const std::string data = test::bytes_of(size, static_cast<unsigned>(size + 3));
            if (round == 0) put_remote(name, data);
            auto control = open_transfer_control();
            Received back;
            ProgressCounter down{0};
            const std::uint32_t ids_before = sftp()->id_counter;
            TransferOutcome out = sftp_download_file(sftp(), remote(name), back.sink(), &down, checks(control.control));
            ASSERT_EQ(out.kind, Kind::Completed) << out.error;
            EXPECT_TRUE(back.bytes == data);
            EXPECT_EQ(down.load(), size);
            EXPECT_EQ(sftp()->queue, nullptr);
            // A file smaller than any server's reply: OPEN, CLOSE and three READs at most
            // (the data, the rest of its short reply, the one past it).
            if (size <= 20000) EXPECT_LE(sftp()->id_counter - ids_before, 5u);
        }
    }
}

// Many files in one session, as a folder upload sends them: each arrives whole, or fails on
// its own in its turn, and costs only its own requests (OPEN, its WRITEs, the flush where
// the server offers it, CLOSE); each file after one that went up is opened before the
// replies of that one are in, and no reply is left in the session's queue.
TEST_P(SftpSession, ManyFilesInARowOverlapArriveWholeAndLeaveNoReplyHeld) {
    const std::size_t C = kSftpChunkBytes, W = kSftpWriteBytes;
    const std::vector<std::size_t> sizes = {0, 1, 20000, W, W + 1, C, C + 1, 300000};
    fs::create_directories(local_ / "a folder");
    server_->give(local_ / "a folder");
    test::write_bytes(local("spare"), "spare bytes");
    enum class Way { Sent, RefusedByServer, NotSent };
    struct Expected {
        Way way;
        std::string data;  // Sent
        std::string name;  // on the server's disk
    };
    test::RecordedRun run;
    std::vector<Expected> expected;
    std::vector<std::shared_ptr<ProgressCounter>> counters;
    const auto add = [&](UploadRunFile f, Expected e) {
        counters.push_back(f.progress);
        run.files.push_back(std::move(f));
        expected.push_back(std::move(e));
    };
    for (std::size_t round = 0; round < 3; ++round) {
        for (std::size_t size : sizes) {
            const std::string name = "r" + std::to_string(round) + "-" + std::to_string(size);
            const std::string data = test::bytes_of(size, static_cast<unsigned>(size + round));
            test::write_bytes(local(name), data);
            if (round == 0 && size == C) put_remote(name, std::string(3 * C, 'o'));  // replaced
            add(UploadRunFile{local(name), remote(name), std::make_shared<ProgressCounter>(0)},
                Expected{Way::Sent, data, name});
        }
        if (round != 1) continue;
        // In the middle: a folder of the name on the server, a missing server folder, a
        // file refused before it is sent, a local file that is not there.
        add(UploadRunFile{local("spare"), remote("a folder"), std::make_shared<ProgressCounter>(0)},
            Expected{Way::RefusedByServer, {}, "a folder"});
        add(UploadRunFile{local("spare"), remote("absent/spare"), std::make_shared<ProgressCounter>(0)},
            Expected{Way::RefusedByServer, {}, "absent"});
        add(UploadRunFile{local("spare"), remote("refused"), nullptr, "not sent"},
            Expected{Way::NotSent, {}, "refused"});
        add(UploadRunFile{local("absent"), remote("never"), std::make_shared<ProgressCounter>(0)},
            Expected{Way::NotSent, {}, "never"});
    }
    const bool flush = session_->offers("fsync@openssh.com");
    std::uint32_t requests = 0;
    for (const Expected& e : expected) {
        if (e.way == Way::RefusedByServer) requests += 1;
        if (e.way != Way::Sent) continue;
        requests += 1 + static_cast<std::uint32_t>((e.data.size() + W - 1) / W) + (flush ? 1 : 0) + 1;
    }

    auto control = open_transfer_control();
    const std::uint32_t ids_before = sftp()->id_counter;
    const TransferOutcome out = sftp_upload_files(sftp(), run, checks(control.control));
    ASSERT_EQ(out.kind, Kind::Completed) << out.error;
    ASSERT_EQ(run.outcomes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(testing::Message() << "file " << i << ", " << e.name);
        const TransferOutcome& o = run.outcomes[i];
        if (e.way == Way::Sent) {
            ASSERT_EQ(o.kind, Kind::Completed) << o.error;
            EXPECT_TRUE(test::read_file(local_ / e.name) == e.data);
            EXPECT_EQ(counters[i]->load(), e.data.size());
        } else {
            EXPECT_EQ(o.kind, Kind::Failed);
            EXPECT_FALSE(o.error.empty());
            if (counters[i]) EXPECT_EQ(counters[i]->load(), 0u);
        }
        if (e.way == Way::NotSent) EXPECT_FALSE(fs::exists(local_ / e.name));
        // Overlapped: handed out before the outcome of the file sent before it.
        if (i > 0 && expected[i - 1].way == Way::Sent) EXPECT_LT(run.when(true, i), run.when(false, i - 1));
    }
    EXPECT_TRUE(fs::is_directory(local_ / "a folder"));
    EXPECT_TRUE(test::read_file(local("spare")) == "spare bytes");
    EXPECT_EQ(sftp()->id_counter - ids_before, requests);
    EXPECT_EQ(sftp()->queue, nullptr);
    EXPECT_TRUE(sftp_create_dir(sftp(), remote("after")).has_value()) << "the session goes on";
}

TEST_P(SftpSession, FailedOpensTouchNothingOnTheOtherSide) {
    auto control = open_transfer_control();
    ProgressCounter progress{0};
    // A missing remote file: no byte is handed on.
    Received none;
    TransferOutcome out = sftp_download_file(sftp(), remote("absent"), none.sink(), &progress, checks(control.control));
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_TRUE(out.error.starts_with("No such file: ")) << out.error;
    EXPECT_TRUE(none.bytes.empty());

    // An unreadable local file (missing, a folder): the remote file stays as it was.
    put_remote("target", "remote bytes");
    fs::create_directories(local("a folder"));
    for (const fs::path& source : {local("absent"), local("a folder")}) {
        out = sftp_upload_file(sftp(), source, remote("target"), &progress, checks(control.control));
        EXPECT_EQ(out.kind, Kind::Failed) << source;
        EXPECT_FALSE(out.error.empty());
        EXPECT_EQ(test::read_file(local_ / "target"), "remote bytes") << source;
    }
    // A remote folder that does not exist.
    test::write_bytes(local("small"), "abc");
    out = sftp_upload_file(sftp(), local("small"), remote("absent/small"), &progress, checks(control.control));
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_FALSE(out.error.empty());
    EXPECT_EQ(progress.load(), 0u);
}

TEST_P(SftpSession, ACancelBeforeTheFirstChunkLeavesTheRemoteFileAndHandsNoByteOn) {
    test::Control c;
    c.tx.send(ctl::Cancel{});
    test::write_bytes(local("source"), std::string(1000, 's'));
    put_remote("existing", "remote bytes");
    ProgressCounter progress{0};
    TransferOutcome out = sftp_upload_file(sftp(), local("source"), remote("existing"), &progress, checks(c.shared));
    EXPECT_EQ(out.kind, Kind::Cancelled);
    EXPECT_TRUE(out.error.empty());
    EXPECT_EQ(test::read_file(local_ / "existing"), "remote bytes");

    test::Control d;
    d.tx.send(ctl::Cancel{});
    Received copy;
    out = sftp_download_file(sftp(), remote("existing"), copy.sink(), &progress, checks(d.shared));
    EXPECT_EQ(out.kind, Kind::Cancelled);
    EXPECT_EQ(copy.bytes, "");
    EXPECT_EQ(progress.load(), 0u);
    // The session goes on serving requests.
    EXPECT_TRUE(sftp_create_dir(sftp(), remote("after")).has_value());
}

TEST_P(SftpSession, ACancelMidFileCountsTheFinishedChunksThatTheDestinationHolds) {
    const std::string data = test::bytes_of(std::size_t{24} << 20, 7);
    test::write_bytes(local("big"), data);
    put_remote("big", data);
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        test::mid_transfer([&] {
            test::Control c;
            auto progress = std::make_shared<ProgressCounter>(0);
            Received down;
            std::thread watcher = test::send_when_started(c, progress, ctl::Cancel{});
            const TransferOutcome out =
                upload ? sftp_upload_file(sftp(), local("big"), remote("up"), progress.get(), checks(c.shared))
                       : sftp_download_file(sftp(), remote("big"), down.sink(), progress.get(), checks(c.shared));
            watcher.join();
            if (test::ended_before_message(out, progress->load(), data.size())) return false;
            EXPECT_EQ(out.kind, Kind::Cancelled) << out.error;
            const std::uint64_t n = progress->load();
            EXPECT_GT(n, 0u);
            EXPECT_LT(n, data.size());
            EXPECT_EQ(n % kSftpChunkBytes, 0u);
            const std::string got = upload ? test::read_file(local_ / "up") : down.bytes;
            EXPECT_EQ(got.size(), n);
            EXPECT_TRUE(got == data.substr(0, got.size()));
            return true;
        });
    }
    EXPECT_TRUE(sftp_create_dir(sftp(), remote("after")).has_value()) << "the session survived";
}

// A cancel while a run's big file goes up: the files before it still get their outcomes
// (their replies were all taken), the big file has none and holds the chunks counted, and
// the file after it is never handed out.
TEST_P(SftpSession, ACancelInARunEndsItAfterTheFilesBeforeTheOneItCuts) {
    const std::string big = test::bytes_of(std::size_t{16} << 20, 11);
    test::write_bytes(local("big"), big);
    test::write_bytes(local("small"), test::bytes_of(20000, 12));
    test::mid_transfer([&] {
        fs::remove(local_ / "big");
        test::Control c;
        test::RecordedRun run;
        auto counted = std::make_shared<ProgressCounter>(0);
        run.files = {UploadRunFile{local("small"), remote("a"), std::make_shared<ProgressCounter>(0)},
                     UploadRunFile{local("small"), remote("b"), std::make_shared<ProgressCounter>(0)},
                     UploadRunFile{local("big"), remote("big"), counted},
                     UploadRunFile{local("small"), remote("after"), std::make_shared<ProgressCounter>(0)}};
        std::thread watcher = test::send_when_started(c, counted, ctl::Cancel{});
        const TransferOutcome out = sftp_upload_files(sftp(), run, checks(c.shared));
        watcher.join();
        if (out.kind == Kind::Completed && counted->load() == big.size()) return false;
        EXPECT_EQ(out.kind, Kind::Cancelled) << out.error;
        EXPECT_EQ(run.outcomes.size(), 2u);
        for (const TransferOutcome& o : run.outcomes) EXPECT_EQ(o.kind, Kind::Completed) << o.error;
        EXPECT_EQ(test::read_file(local_ / "a"), test::bytes_of(20000, 12));
        EXPECT_EQ(test::read_file(local_ / "b"), test::bytes_of(20000, 12));
        const std::uint64_t n = counted->load();
        EXPECT_EQ(n % kSftpChunkBytes, 0u);
        EXPECT_EQ(fs::file_size(local_ / "big"), n);
        EXPECT_EQ(run.when(true, 3), run.events.size()) << "the file after the cut one is not handed out";
        EXPECT_FALSE(fs::exists(local_ / "after"));
        EXPECT_EQ(sftp()->queue, nullptr);
        return true;
    });
    EXPECT_TRUE(sftp_create_dir(sftp(), remote("later")).has_value()) << "the session goes on";
}

TEST_P(SftpSession, APauseHoldsTheTransferBetweenChunksUntilResumeOrCancel) {
    const std::string data = test::bytes_of(std::size_t{16} << 20, 9);
    test::write_bytes(local("big"), data);
    put_remote("big", data);
    for (bool upload : {true, false}) {
        for (bool resume : {true, false}) {
            SCOPED_TRACE(std::string(upload ? "upload" : "download") + (resume ? " resumed" : " cancelled"));
            test::mid_transfer([&] {
                test::Control c;
                auto progress = std::make_shared<ProgressCounter>(0);
                Received down;
                std::thread watcher = test::send_when_started(c, progress, ctl::Pause{});
                test::TransferThread transfer([&] {
                    return upload
                               ? sftp_upload_file(sftp(), local("big"), remote("up"), progress.get(), checks(c.shared))
                               : sftp_download_file(sftp(), remote("big"), down.sink(), progress.get(),
                                                    checks(c.shared));
                });
                watcher.join();
                if (const auto p = test::wait_for_pause(c, transfer, *progress, data.size()); p != test::Paused::Held)
                    return p == test::Paused::Failed;
                // Held inside the check: nothing moves until the next command.
                const std::uint64_t held = progress->load();
                EXPECT_EQ(held % kSftpChunkBytes, 0u);
                EXPECT_LT(held, data.size());
                EXPECT_EQ(progress->load(), held);
                c.tx.send(resume ? zembops::JobControl{ctl::Resume{}} : zembops::JobControl{ctl::Cancel{}});
                const TransferOutcome out = transfer.join();
                const std::string got = upload ? test::read_file(local_ / "up") : down.bytes;
                if (resume) {
                    EXPECT_EQ(out.kind, Kind::Completed) << out.error;
                    EXPECT_EQ(progress->load(), data.size());
                    EXPECT_TRUE(got == data) << "resumed at the right offset";
                } else {
                    EXPECT_EQ(out.kind, Kind::Cancelled);
                    EXPECT_EQ(progress->load(), held);
                    EXPECT_TRUE(got == data.substr(0, got.size()));
                }
                return true;
            });
        }
    }
}

// The server's extension list decides whether uploads end with a flush: OpenSSH offers
// it, rclone does not, so both ways are run.
TEST_P(SftpSession, TheFlushIsOfferedByOpenSshOnly) {
    EXPECT_EQ(session_->offers("fsync@openssh.com"), GetParam() == "sshd");
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpSession, ::testing::Values("sshd", "rclone"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tf
