// An upload whose source folder is put aside, and another folder put in its place, after
// the walk planned it (when the server is asked to make that folder): the files planned
// inside it are item errors and none of the other folder's files is sent; the rest of the
// tree is.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "pane/pane_test_support.h"
#include "remote/remote_jobs.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/channel.h"
#include "zembops/job.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A folder-backed server that runs `before_folder` before it makes each folder.
class FolderMakingFs : public test::FolderRemoteFs {
public:
    FolderMakingFs(fs::path root, std::function<void(const std::string&)> hook)
        : FolderRemoteFs(std::move(root)), before_folder_(std::move(hook)) {}
    Result<void> create_dir(const std::string& path) override {
        before_folder_(path);
        return FolderRemoteFs::create_dir(path);
    }

private:
    std::function<void(const std::string&)> before_folder_;
};

TEST(UploadSwap, AFolderReplacedAfterThePlanSendsNothingOfTheOtherFolder) {
    test::TempDir t;
    write_file(t / "src/tree/a", "user a");
    write_file(t / "src/tree/sub/f", "user f");
    write_file(t / "src/tree/sub/deep/g", "user g");
    write_file(t / "src/tree/z", "user z");
    write_file(t / "outside/f", "outside f");
    write_file(t / "outside/deep/g", "outside g");
    fs::create_directories(t / "server/in");
    bool swapped = false;
    const RemoteConnector connect = [&](const RemoteLocation&,
                                        const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
        return std::make_unique<FolderMakingFs>(t / "server", [&](const std::string& path) {
            if (swapped || path != "/in/tree/sub") return;
            swapped = true;
            fs::rename(t / "src/tree/sub", t / "aside");
            fs::rename(t / "outside", t / "src/tree/sub");
        });
    };
    auto [mtx, mrx] = make_channel<zembops::JobMessage>();
    auto [ctx, crx] = make_channel<zembops::JobControl>();
    {
        zembops::JobReporter reporter(std::move(mtx));
        remote_upload_job(RemoteLocation{}, {t / "src/tree"}, "/in", reporter, crx, connect);
    }
    std::map<fs::path, std::string> errors;
    std::optional<zembops::msg::Finished> finished;
    zembops::JobMessage m;
    while (mrx.try_recv(m) == RecvStatus::Value) {
        if (auto* e = std::get_if<zembops::msg::ItemError>(&m)) errors[e->path] = e->error;
        if (auto* f = std::get_if<zembops::msg::Finished>(&m)) finished = *f;
    }
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(read_file(t / "server/in/tree/a"), "user a");
    EXPECT_EQ(read_file(t / "server/in/tree/z"), "user z");
    EXPECT_FALSE(fs::exists(t / "server/in/tree/sub/f"));
    EXPECT_FALSE(fs::exists(t / "server/in/tree/sub/deep/g"));
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors.contains(t / "src/tree/sub/f"));
    EXPECT_TRUE(errors.contains(t / "src/tree/sub/deep/g"));
    EXPECT_EQ(finished->files_done, 2u);
    EXPECT_EQ(finished->error_count, 2u);
}

}  // namespace
}  // namespace tf
