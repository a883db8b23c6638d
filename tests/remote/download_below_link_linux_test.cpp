// A folder download whose destination already holds a link where one of the server's
// folders goes (`top/sub` -> a folder outside the destination), against a real FTP server
// started on 127.0.0.1: the download never writes through the link. The outside file
// keeps its bytes, the folder and its file are item errors, the rest of the tree arrives.
// Linux: the link is made with symlink(2) (under Wine, CreateSymbolicLinkW makes none).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "remote/ftp_backend.h"
#include "remote/remote_jobs.h"
#include "remote/remote_names.h"
#include "remote/remote_tree.h"
#include "support/files.h"
#include "support/ftp_servers.h"
#include "support/temp_dir.h"
#include "util/channel.h"
#include "zembops/job.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

TEST(DownloadBelowALink, TheLinkIsNotFollowedAndTheOutsideFileIsKept) {
    test::bypass_proxies_for_loopback();
    test::TempDir work;
    const std::unique_ptr<test::FtpServer> server = test::start_pyftpdlib(work.path());
    test::write_file(server->files / "top/a", "server a");
    test::write_file(server->files / "top/sub/f", "server f");
    test::write_file(server->files / "top/sub/deep/g", "server g");
    server->give_to_server(server->files / "top");

    test::TempDir here;
    const fs::path dest = here / "dest";
    test::write_file(here / "outside/f", "outside f");
    fs::create_directories(dest / "top");
    fs::create_directory_symlink(here / "outside", dest / "top/sub");

    const RemoteConnector connect = [&](const RemoteLocation&,
                                        const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
        return ftp_connect(server->location);
    };
    auto [mtx, mrx] = make_channel<zembops::JobMessage>();
    auto [ctx, crx] = make_channel<zembops::JobControl>();
    {
        zembops::JobReporter reporter(std::move(mtx));
        remote_download_job(server->location, {{remote_child_path(server->remote_root, "top"), "top", 0, true}}, dest,
                            false, reporter, crx, connect);
    }
    std::vector<zembops::msg::ItemError> errors;
    std::optional<zembops::msg::Finished> finished;
    zembops::JobMessage m;
    while (mrx.try_recv(m) == RecvStatus::Value) {
        if (auto* e = std::get_if<zembops::msg::ItemError>(&m)) errors.push_back(*e);
        if (auto* f = std::get_if<zembops::msg::Finished>(&m)) finished = *f;
    }
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(test::read_file(here / "outside/f"), "outside f");
    EXPECT_FALSE(fs::exists(here / "outside/deep"));
    EXPECT_EQ(test::read_file(dest / "top/a"), "server a");
    EXPECT_TRUE(fs::is_symlink(dest / "top/sub"));
    std::set<fs::path> failed;
    for (const auto& e : errors) failed.insert(e.path);
    EXPECT_TRUE(failed.contains(dest / "top/sub")) << errors.size();
    EXPECT_TRUE(failed.contains(dest / "top/sub/f"));
    EXPECT_TRUE(failed.contains(dest / "top/sub/deep/g"));
    EXPECT_EQ(finished->files_done, 1u);
    EXPECT_EQ(finished->error_count, errors.size());
}

}  // namespace
}  // namespace tf
