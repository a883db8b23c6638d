// Uploads to a target that stops taking bytes in the middle of the file: each server is
// started by the fixture on 127.0.0.1 with a limit on the size of the files it may write,
// so its writes past the limit fail as on a file system that fills up.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "remote/known_hosts.h"
#include "remote/sftp_backend.h"
#include "remote/transfer_control.h"
#include "support/files.h"
#include "support/sftp_rclone.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "support/transfer_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using Kind = TransferOutcome::Kind;

constexpr std::uint64_t kLimit = (std::uint64_t{1} << 20) + 5000;

struct LimitedServer {
    std::shared_ptr<void> keep;  // the running server
    std::unique_ptr<RemoteFs> fs;
    fs::path files;    // the server's disk behind `root`
    std::string root;  // the remote folder
};

LimitedServer start_limited(const std::string& kind, const fs::path& here) {
    LimitedServer out;
    SftpConnectOptions o;
    o.known_hosts = here / ("known_hosts_" + kind);
    if (kind == "sshd") {
        test::SshdOptions options;
        options.file_size_limit = kLimit;
        std::shared_ptr<test::SshdServer> s = test::SshdServer::start(options);
        test::write_file(*o.known_hosts,
                         known_hosts_pattern("127.0.0.1", s->port) + " " + s->host_key.public_line() + "\n");
        auto c = sftp_connect(s->location, {}, o);
        if (!c) throw std::runtime_error(c.error().text);
        out = LimitedServer{s, std::move(*c), s->files, s->remote_files};
    } else {
        std::shared_ptr<test::RcloneSftpServer> s = test::start_rclone_sftp(here, kLimit);
        auto c = sftp_connect(
            s->location, [](const HostKeyPrompt&) { return false; }, o);
        if (!c) throw std::runtime_error(c.error().text);
        out = LimitedServer{s, std::move(*c), s->files, s->remote_root};
    }
    return out;
}

class SftpTargetFull : public ::testing::TestWithParam<std::string> {};

TEST_P(SftpTargetFull, AWriteRefusedMidFileOrLastFailsTheUploadAndKeepsTheBytesBeforeIt) {
    test::TempDir here;
    LimitedServer server = start_limited(GetParam(), here.path());
    const std::string root = server.root.ends_with('/') ? server.root : server.root + "/";
    struct Case {
        const char* name;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"refused in the middle", std::uint64_t{4} << 20},
        {"only the last WRITE refused", kLimit + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = test::bytes_of(c.size, static_cast<unsigned>(c.size));
        test::write_bytes(here.path() / "src", data);
        auto control = open_transfer_control();
        auto progress = std::make_shared<ProgressCounter>(0);
        const TransferOutcome out = server.fs->upload(here.path() / "src", root + "big", progress, control.control);
        EXPECT_EQ(out.kind, Kind::Failed) << "never Completed: " << out.error;
        EXPECT_FALSE(out.error.empty());
        // What reached the disk is the start of the file, up to the limit at most.
        const std::string got = test::read_file(server.files / "big");
        EXPECT_LE(got.size(), kLimit);
        EXPECT_TRUE(got == data.substr(0, got.size()));
    }
    // The connection goes on: a file within the limit goes up whole.
    const std::string small = test::bytes_of(300000, 4);
    test::write_bytes(here.path() / "small", small);
    auto control = open_transfer_control();
    const TransferOutcome out =
        server.fs->upload(here.path() / "small", root + "small", std::make_shared<ProgressCounter>(0), control.control);
    ASSERT_EQ(out.kind, Kind::Completed) << out.error;
    EXPECT_TRUE(test::read_file(server.files / "small") == small);
}

// The same refusals in a run of files sent overlapped: each fails its own file only, and
// the files around it go up whole.
TEST_P(SftpTargetFull, InARunOfFilesEachRefusedWriteFailsOnlyItsOwnFile) {
    test::TempDir here;
    LimitedServer server = start_limited(GetParam(), here.path());
    const std::string root = server.root.ends_with('/') ? server.root : server.root + "/";
    const std::vector<std::uint64_t> sizes = {20000, std::uint64_t{4} << 20, 300000, kLimit + 1000, 0, 1000};
    test::RecordedRun run;
    std::vector<std::string> data;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        data.push_back(test::bytes_of(sizes[i], static_cast<unsigned>(i + 20)));
        const std::string name = "f" + std::to_string(i);
        test::write_bytes(here.path() / name, data.back());
        run.files.push_back(UploadRunFile{here.path() / name, root + name, std::make_shared<ProgressCounter>(0)});
    }
    auto control = open_transfer_control();
    const TransferOutcome out = server.fs->upload_run(run, control.control);
    ASSERT_EQ(out.kind, Kind::Completed) << out.error;
    ASSERT_EQ(run.outcomes.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        const std::string got = test::read_file(server.files / ("f" + std::to_string(i)));
        if (sizes[i] > kLimit) {
            EXPECT_EQ(run.outcomes[i].kind, Kind::Failed) << "never Completed";
            EXPECT_FALSE(run.outcomes[i].error.empty());
            EXPECT_LE(got.size(), kLimit);
            EXPECT_TRUE(got == data[i].substr(0, got.size()));
        } else {
            EXPECT_EQ(run.outcomes[i].kind, Kind::Completed) << run.outcomes[i].error;
            EXPECT_TRUE(got == data[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpTargetFull, ::testing::Values("sshd", "rclone"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace tf
