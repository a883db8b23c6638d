// A transfer paused for longer than the server waits for a client that leaves its
// keep-alive questions unanswered: the connection's keeper answers them while the job
// waits, the link's reply limit does not run meanwhile, and the transfer completes whole
// once resumed. The server is an OpenSSH sshd
// that the fixture starts on 127.0.0.1 with ClientAliveInterval 1 and ClientAliveCountMax 2.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "remote/known_hosts.h"
#include "remote/sftp_backend.h"
#include "remote/sftp_link.h"
#include "support/files.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "support/transfer_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace ctl = zembops::ctl;
using namespace std::chrono_literals;
using Kind = TransferOutcome::Kind;

// What the server logs on each answer to one of its keep-alive questions, and when it
// gives a client up.
constexpr std::string_view kAnswered = "for keepalive";
constexpr std::string_view kGivenUp = "Timeout, client not responding";
// Questions asked one interval apart: unanswered, the third one ends the connection.
constexpr int kAnswersToSee = 3;

int count_of(const std::string& text, std::string_view what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(SftpPausedTransfer, OutlastsTheServersKeepAliveLimitAndCompletesWhenResumed) {
    test::SshdOptions options;
    options.extra_config = "ClientAliveInterval 1\nClientAliveCountMax 2\nLogLevel DEBUG\n";
    auto server = test::SshdServer::start(options);
    test::TempDir here;
    SftpConnectOptions o;
    o.known_hosts = here.path() / "known_hosts";
    test::write_file(*o.known_hosts,
                     known_hosts_pattern("127.0.0.1", server->port) + " " + server->host_key.public_line() + "\n");
    auto connected = sftp_connect(server->location, {}, o);
    ASSERT_TRUE(connected.has_value()) << connected.error().text;
    RemoteFs& remote = **connected;

    const std::string data = test::bytes_of(std::size_t{8} << 20, 21);
    test::write_bytes(here.path() / "src", data);
    test::write_bytes(server->files / "down.bin", data);
    server->give_to_account(server->files / "down.bin");

    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        const fs::path target = upload ? server->files / "up.bin" : here.path() / "down.bin";
        test::mid_transfer([&] {
            test::Control c;
            auto progress = std::make_shared<ProgressCounter>(0);
            std::thread watcher = test::send_when_started(c, progress, ctl::Pause{});
            test::TransferThread transfer([&] {
                return upload ? remote.upload(here.path() / "src", server->remote_files + "/up.bin", progress, c.shared)
                              : remote.download(server->remote_files + "/down.bin", target, progress, c.shared);
            });
            watcher.join();
            if (const auto p = test::wait_for_pause(c, transfer, *progress, data.size()); p != test::Paused::Held)
                return p == test::Paused::Failed;
            const std::uint64_t held = progress->load();
            // Paused until the server has asked, and been answered, more times than it waits;
            // the download stays paused past the link's reply limit too, which does not run
            // while a transfer is paused.
            const int before = count_of(server->log(), kAnswered);
            const auto paused_at = std::chrono::steady_clock::now();
            const auto paused_enough = [&] {
                return upload || std::chrono::steady_clock::now() - paused_at > kSftpReplyLimit + 1s;
            };
            const auto limit = paused_at + 60s;
            std::string log = server->log();
            while ((count_of(log, kAnswered) < before + kAnswersToSee || !paused_enough()) &&
                   log.find(kGivenUp) == std::string::npos && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(50ms);  // a look at the log now and then
                log = server->log();
            }
            EXPECT_EQ(log.find(kGivenUp), std::string::npos) << "the server dropped the paused connection";
            EXPECT_GE(count_of(log, kAnswered), before + kAnswersToSee) << log;
            EXPECT_EQ(progress->load(), held) << "nothing moved while paused";
            c.tx.send(ctl::Resume{});
            const TransferOutcome out = transfer.join();
            EXPECT_EQ(out.kind, Kind::Completed) << out.error;
            EXPECT_EQ(progress->load(), data.size());
            EXPECT_TRUE(test::read_file(target) == data) << "every byte arrived once, in place";
            return true;
        });
    }
    EXPECT_TRUE(remote.list_dir(server->remote_files).has_value()) << "the connection lives on";
}

}  // namespace
}  // namespace tf
