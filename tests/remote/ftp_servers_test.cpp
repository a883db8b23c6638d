// The FTP backend against real servers that the fixture starts on 127.0.0.1: pyftpdlib
// (ASCII type by default, logged in with user and password) and vsftpd (anonymous, USER
// answered 230).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "platform/file_ops.h"
#include "remote/ftp_backend.h"
#include "remote/remote_tree.h"
#include "remote/transfer_control.h"
#include "support/ftp_servers.h"
#include "support/transfer_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace ctl = zembops::ctl;
using zembops::JobControl;

// Starts a server the first time its name is asked for and returns the same one afterwards. The
// statics live until the process ends, so tests run against one name share one server and its
// files, which is why SetUp gives each test its own folder. `work` is declared before `servers`
// and so destroyed after them: the folder outlives the servers started in it. A name other than
// "vsftpd" starts pyftpdlib.
test::FtpServer& ftp_server_named(const std::string& name) {
    static test::TempDir work;
    static std::map<std::string, std::unique_ptr<test::FtpServer>> servers;
    // operator[] inserts a null pointer for a new name; the line below fills it through this
    // reference.
    auto& s = servers[name];
    if (!s) s = name == "vsftpd" ? test::start_vsftpd(work.path()) : test::start_pyftpdlib(work.path());
    return *s;
}

using test::bytes_of;
using test::Control;
void write_all(const fs::path& p, const std::string& data) { test::write_bytes(p, data); }

// The parameter is the server's name. Each test sees its folder from two sides: `folder_` through
// the FTP session and `local_` on the disk behind the server. What is done on one side is checked
// on the other.
class FtpServers : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        test::bypass_proxies_for_loopback();
        server_ = &ftp_server_named(GetParam());
        auto c = ftp_connect(server_->location);
        // A fatal failure in SetUp keeps the test body from running, so the tests use `fs_`
        // without a null check.
        ASSERT_TRUE(c.has_value()) << c.error().text;
        fs_ = std::move(*c);
        // Each test works in a folder of its own.
        folder_name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterised test holds a slash, which would make a nested folder:
        // "RemoveTree/vsftpd" becomes "RemoveTree_vsftpd".
        for (char& ch : folder_name_)
            if (ch == '/') ch = '_';
        local_ = server_->files / folder_name_;
        fs::remove_all(local_);  // left by an earlier run of the same test
        // `folder_` is still empty here, so remote() resolves against the server's root. Setting
        // it before this call would ask for the folder inside itself.
        ASSERT_TRUE(fs_->create_dir(remote(folder_name_)).has_value());
        folder_ = remote(folder_name_);
    }
    std::string remote(const std::string& name) const {
        return remote_child_path(folder_.empty() ? server_->remote_root : folder_, name);
    }
    // Names in byte order, folders with a trailing slash, so the result does not depend on the
    // order the server lists in. A failed listing is recorded as a test failure and gives an empty
    // vector.
    std::vector<std::string> names(const std::string& path) {
        auto l = fs_->list_dir(path);
        EXPECT_TRUE(l.has_value()) << (l ? "" : l.error().text);
        std::vector<std::string> out;
        if (l)
            for (const auto& e : *l) out.push_back(e.name + (e.is_dir ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Not owned: the server belongs to the static map in ftp_server_named.
    test::FtpServer* server_ = nullptr;
    std::unique_ptr<RemoteFs> fs_;
    std::string folder_name_;
    // Empty until SetUp has created the test's folder; remote() chooses its base by that.
    std::string folder_;
    fs::path local_;
    // The client's side of the transfers, apart from the folders the server shows.
    test::TempDir here_;
};

TEST_P(FtpServers, SingleItemOperations) {
    write_all(local_ / "a.txt", "hello");
    fs::create_directory(local_ / "docs");
    auto listed = fs_->list_dir(folder_);
    ASSERT_TRUE(listed.has_value()) << listed.error().text;
    // Exactly the two items made above: rows for the folder itself or its parent must not come
    // through.
    ASSERT_EQ(listed->size(), 2u);
    for (const RemoteEntry& e : *listed) {
        EXPECT_TRUE(e.modified.has_value());
        if (e.name == "a.txt") {
            EXPECT_FALSE(e.is_dir);
            EXPECT_EQ(e.size, 5u);
        } else {
            EXPECT_EQ(e.name, "docs");
            EXPECT_TRUE(e.is_dir);
        }
    }
    EXPECT_TRUE(fs_->create_dir(remote("new")).has_value());
    EXPECT_TRUE(fs::is_directory(local_ / "new"));
    // The target lies in another folder, so this rename also has to move the file.
    EXPECT_TRUE(fs_->rename(remote("a.txt"), remote("new/b.txt")).has_value());
    EXPECT_EQ(test::read_file(local_ / "new" / "b.txt"), "hello");
    // The file goes before its folder, so that remove_dir meets an empty one.
    EXPECT_TRUE(fs_->remove_file(remote("new/b.txt")).has_value());
    EXPECT_TRUE(fs_->remove_dir(remote("new")).has_value());
    EXPECT_TRUE(fs_->remove_dir(remote("docs")).has_value());
    // An empty folder is a successful listing with no rows, not an error; names() would report the
    // latter.
    EXPECT_TRUE(names(folder_).empty());
    // Refusals quote the server.
    auto gone = fs_->remove_file(remote("missing"));
    ASSERT_FALSE(gone.has_value());
    // The code stands twice: once in brackets from the client, then at the start of the server's
    // own reply line.
    EXPECT_TRUE(gone.error().text.starts_with("Invalid response: [550] 550 ")) << gone.error().text;
    auto again = fs_->create_dir(remote("x"));
    EXPECT_TRUE(again.has_value());
    // The first creation succeeded, so this refusal can only come from the folder being there
    // already.
    EXPECT_FALSE(fs_->create_dir(remote("x")).has_value());
}

TEST_P(FtpServers, FoldersListTheirOwnItemsWhateverTheirNames) {
    // Names a server that expands LIST's argument would cut at the blank or read as a
    // pattern.
    const auto open = open_transfer_control();
    write_all(here_.path() / "f", "abc");
    // Read as a pattern, "glob*dir" matches "globXdir" too, so the third folder is the decoy: its
    // other.txt would turn up in the wrong listing. The bytes C3 A9 are one accented letter in
    // UTF-8.
    const std::map<std::string, std::string> folders{{"dossier \xC3\xA9t\xC3\xA9", "a \xC3\xA9t\xC3\xA9.txt"},
                                                     {"glob*dir", "inside.txt"},
                                                     {"globXdir", "other.txt"}};
    for (const auto& [folder, file] : folders) {
        ASSERT_TRUE(fs_->create_dir(remote(folder)).has_value()) << folder;
        ASSERT_EQ(fs_->upload(here_.path() / "f", remote(folder + "/" + file), nullptr, open.control).kind,
                  TransferOutcome::Kind::Completed);
    }
    // A second loop, so that "glob*dir" is listed while "globXdir" already exists beside it.
    for (const auto& [folder, file] : folders) {
        SCOPED_TRACE(folder);
        auto listed = fs_->list_dir(remote(folder));
        ASSERT_TRUE(listed.has_value()) << listed.error().text;
        ASSERT_EQ(listed->size(), 1u);
        EXPECT_EQ((*listed)[0].name, file);
        EXPECT_EQ((*listed)[0].size, 3u);
        EXPECT_FALSE((*listed)[0].is_dir);
    }
    // '*' sorts before 'X' in byte order, which fixes the place of the last two names.
    EXPECT_EQ(names(folder_), (std::vector<std::string>{"dossier \xC3\xA9t\xC3\xA9/", "glob*dir/", "globXdir/"}));
    // The whole tree goes, each folder listed as itself.
    ASSERT_TRUE(fs_->remove_tree(remote("glob*dir"), true).has_value());
    // A removal that expanded the star would have emptied this folder as well.
    EXPECT_EQ(names(remote("globXdir")), (std::vector<std::string>{"other.txt"}));
    auto missing = fs_->list_dir(remote("absent"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().text.starts_with("Invalid response: [550] ")) << missing.error().text;
    if (server_->name == "vsftpd") {
        // Listed by its path, this folder came back as its own only row.
        auto refused = fs_->list_dir("/noread");
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().text, "Invalid response: [550] 550 Failed to change directory.");
    }
    // The session goes on in step.
    EXPECT_EQ(names(remote("dossier \xC3\xA9t\xC3\xA9")), (std::vector<std::string>{"a \xC3\xA9t\xC3\xA9.txt"}));
}

TEST_P(FtpServers, BinaryTransfersAreByteExact) {
    // 700 * 1024 + 13 is 716813 bytes, not a multiple of 1024, so the data does not end on a round
    // block. A transfer that translated line ends would no longer equal `data`.
    const std::string data = bytes_of(700 * 1024 + 13, 7);
    write_all(here_ / "up.bin", data);
    auto progress = std::make_shared<ProgressCounter>(0);
    Control c;
    TransferOutcome up = fs_->upload(here_ / "up.bin", remote("up.bin"), progress, c.shared);
    ASSERT_EQ(up.kind, TransferOutcome::Kind::Completed) << up.error;
    EXPECT_EQ(progress->load(), data.size());
    EXPECT_EQ(test::read_file(local_ / "up.bin"), data);

    write_all(local_ / "down.bin", data);
    // The counter is shared by both transfers; without the reset it would already hold the full
    // size before the download.
    progress->store(0);
    // The destination exists already and must be replaced as a whole.
    write_all(here_ / "down.bin", "old content that is longer than nothing");
    TransferOutcome down = fs_->download(remote("down.bin"), here_ / "down.bin", progress, c.shared);
    ASSERT_EQ(down.kind, TransferOutcome::Kind::Completed) << down.error;
    EXPECT_EQ(progress->load(), data.size());
    EXPECT_EQ(test::read_file(here_ / "down.bin"), data);

    // Empty files both ways.
    write_all(here_ / "empty", "");
    EXPECT_EQ(fs_->upload(here_ / "empty", remote("empty"), progress, c.shared).kind, TransferOutcome::Kind::Completed);
    // An upload with no bytes to send must still create the file.
    EXPECT_EQ(fs::file_size(local_ / "empty"), 0u);
    EXPECT_EQ(fs_->download(remote("empty"), here_ / "empty2", progress, c.shared).kind,
              TransferOutcome::Kind::Completed);
    EXPECT_EQ(fs::file_size(here_ / "empty2"), 0u);
}

TEST_P(FtpServers, RefusedRetrLeavesTheLocalFileAsItWasAndTheConnectionWorks) {
    Control c;
    auto progress = std::make_shared<ProgressCounter>(0);
    write_all(here_ / "target", "previous");
    TransferOutcome out = fs_->download(remote("nope.bin"), here_ / "target", progress, c.shared);
    ASSERT_EQ(out.kind, TransferOutcome::Kind::Failed);
    EXPECT_TRUE(out.error.starts_with("Invalid response: [550] ")) << out.error;
    // A download that emptied its destination before the server accepted the request would fail
    // here.
    EXPECT_EQ(test::read_file(here_ / "target"), "previous");
    // A local source that does not exist: the system's text alone.
    TransferOutcome missing = fs_->upload(here_ / "absent", remote("absent"), progress, c.shared);
    ASSERT_EQ(missing.kind, TransferOutcome::Kind::Failed);
    // The expected text comes from opening the same missing path directly, so the test does not
    // depend on the system's wording. Equality also shows that no server reply is mixed in.
    EXPECT_EQ(missing.error, platform::ReadFile::open(here_ / "absent", true).error().text);
    write_all(local_ / "ok", "fine");
    // Runs on the same `fs_` after both failures: a reply left unread by either would be taken for
    // the answer to this request.
    EXPECT_EQ(fs_->download(remote("ok"), here_ / "ok", progress, c.shared).kind, TransferOutcome::Kind::Completed);
    EXPECT_EQ(test::read_file(here_ / "ok"), "fine");
}

TEST_P(FtpServers, CancelMidTransferThenTransferAgain) {
    // 16 MiB, since the cancel has to fall while bytes are still moving.
    const std::string big = bytes_of(16 << 20, 3);
    write_all(local_ / "big.bin", big);
    write_all(here_ / "big.bin", big);
    const struct {
        const char* name;
        bool download;
    } cases[] = {{"download", true}, {"upload", false}};
    // Both rows use one connection, so the upload is cancelled on a session that has already been
    // through a cancelled download.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        test::expect_cancelled_mid_transfer(*fs_, k.download, remote("big.bin"), here_ / "big.bin", remote("part.bin"),
                                            big);
        // The same connection carries the next transfer.
        Control fresh;
        write_all(local_ / "small.bin", "after the cancel");
        auto progress = std::make_shared<ProgressCounter>(0);
        TransferOutcome next = fs_->download(remote("small.bin"), here_ / "small.bin", progress, fresh.shared);
        ASSERT_EQ(next.kind, TransferOutcome::Kind::Completed) << next.error;
        EXPECT_EQ(test::read_file(here_ / "small.bin"), "after the cancel");
    }
}

TEST_P(FtpServers, PauseMidTransferHoldsUntilResume) {
    const std::string big = bytes_of(8 << 20, 5);
    write_all(local_ / "big.bin", big);
    // The helper supplies the progress counter and the control; the lambda only says which
    // transfer to run with them. The file and the expected bytes are passed for its check of the
    // result.
    test::expect_paused_mid_transfer(
        [&](const auto& progress, const auto& control) {
            return fs_->download(remote("big.bin"), here_ / "big.bin", progress, control);
        },
        here_ / "big.bin", big);
}

// Forwards to a backend but refuses the second file removal.
struct RefuseSecondRemoval : RemoteFs {
    // Not owned; the backend must outlive this wrapper.
    RemoteFs& inner;
    // Counts the attempts, the refused one included, so only the second is turned away.
    int removals = 0;
    explicit RefuseSecondRemoval(RemoteFs& i) : inner(i) {}
    Result<std::vector<RemoteEntry>> list_dir(const std::string& p) override { return inner.list_dir(p); }
    Result<void> create_dir(const std::string& p) override { return inner.create_dir(p); }
    Result<void> remove_file(const std::string& p) override {
        // Returns without calling `inner`, so the file stays on the server. The text has the form
        // of a real refusal.
        if (++removals == 2) return std::unexpected(Error{"Invalid response: [550] 550 refused", std::nullopt});
        return inner.remove_file(p);
    }
    Result<void> remove_dir(const std::string& p) override { return inner.remove_dir(p); }
    Result<void> rename(const std::string& a, const std::string& b) override { return inner.rename(a, b); }
    TransferOutcome download_into(const std::string& r, const DownloadSink& s,
                                  const std::shared_ptr<ProgressCounter>& p, const SharedJobControl& c) override {
        return inner.download_into(r, s, p, c);
    }
    TransferOutcome upload(const fs::path& l, const std::string& r, const std::shared_ptr<ProgressCounter>& p,
                           const SharedJobControl& c) override {
        return inner.upload(l, r, p, c);
    }
    // Passes `*this`, so the walk calls the remove_file above. Forwarding to inner.remove_tree
    // would go round the refusal.
    Result<void> remove_tree(const std::string& p, bool d) override { return remote_remove_tree(*this, p, d); }
};

TEST_P(FtpServers, RemoveTree) {
    fs::create_directories(local_ / "t" / "sub" / "deeper");
    write_all(local_ / "t" / "a", "1");
    write_all(local_ / "t" / "sub" / "b", "2");
    write_all(local_ / "t" / "sub" / "deeper" / "c", "3");
    // The test process made these files directly on the disk, so they are handed over before the
    // server is asked to delete them. Each tree made later needs the same step.
    server_->give_to_server(local_);
    auto whole = fs_->remove_tree(remote("t"), true);
    ASSERT_TRUE(whole.has_value()) << whole.error().text;
    EXPECT_FALSE(fs::exists(local_ / "t"));

    fs::create_directories(local_ / "u");
    write_all(local_ / "u" / "one", "1");
    write_all(local_ / "u" / "two", "2");
    server_->give_to_server(local_);
    RefuseSecondRemoval refusing(*fs_);
    auto r = refusing.remove_tree(remote("u"), true);
    // The refusal must come back unchanged and end the removal before the folder itself is tried.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, "Invalid response: [550] 550 refused");
    EXPECT_TRUE(fs::is_directory(local_ / "u"));
    // The listing order decides which file goes first, so the two results are added: 1 + 0 or 0 +
    // 1.
    EXPECT_EQ(fs::exists(local_ / "u" / "one") + fs::exists(local_ / "u" / "two"), 1);  // the first is gone

    write_all(local_ / "f", "x");
    server_->give_to_server(local_);
    // The flag tells whether the path is a folder; with false a single file is removed.
    EXPECT_TRUE(fs_->remove_tree(remote("f"), false).has_value());
    EXPECT_FALSE(fs::exists(local_ / "f"));
}

TEST_P(FtpServers, RemoveTreeTakesALinkAndNotWhatItPointsTo) {
    fs::create_directories(local_ / "t");
    fs::create_directories(local_ / "keep");
    write_all(local_ / "keep" / "kept", "4");
    // The link's target is relative to the folder that holds the link, so it leads from
    // t/keep_link to the "keep" beside "t".
    fs::create_directory_symlink("../keep", local_ / "t" / "keep_link");
    server_->give_to_server(local_);
    auto whole = fs_->remove_tree(remote("t"), true);
    ASSERT_TRUE(whole.has_value()) << whole.error().text;
    EXPECT_FALSE(fs::exists(local_ / "t"));
    EXPECT_EQ(test::read_file(local_ / "keep" / "kept"), "4");  // the link went, not what it points to
}

// Runs every test above once per server. The strings reach ftp_server_named as they are and also
// end the test names, as in "Servers/FtpServers.RemoveTree/vsftpd".
INSTANTIATE_TEST_SUITE_P(Servers, FtpServers, ::testing::Values("pyftpdlib", "vsftpd"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tf
