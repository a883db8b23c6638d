// The WebDAV backend against real servers that the fixture starts on 127.0.0.1: Apache
// with mod_dav (plain HTTP, and TLS with a certificate of a test authority), nginx with
// its dav and dav-ext modules, lighttpd with mod_webdav, and rclone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "remote/remote_connect.h"
#include "remote/transfer_control.h"
#include "remote/webdav_backend.h"
#include "support/ftp_servers.h"
#include "support/transfer_support.h"
#include "support/webdav_servers.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace ctl = zembops::ctl;

// Starts a server on the first request for its name and returns that same one for the rest of the
// process, so the tests share servers and must keep to folders of their own. The map is
// constructed after the work folder and thus destroyed before it, so the server objects go while
// their files' folder is still there.
test::WebDavServer& server_named(const std::string& name) {
    static test::TempDir work;
    static std::map<std::string, std::unique_ptr<test::WebDavServer>> servers;
    // operator[] puts an empty pointer in the map for a new name, so a null here means that the
    // server was not started yet. A name that matches no branch below, "apache" among them, gets
    // Apache.
    auto& s = servers[name];
    if (!s)
        s = name == "rclone"     ? test::start_rclone_webdav(work.path())
            : name == "nginx"    ? test::start_nginx_dav(work.path())
            : name == "lighttpd" ? test::start_lighttpd_dav(work.path())
                                 : test::start_apache_dav(work.path());
    return *s;
}

// Flattens a listing to sorted names with '/' after each folder, so one comparison checks names
// and kinds together, whatever order the server answers in.
std::vector<std::string> names(const std::vector<RemoteEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name + (e.is_dir ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// Each test runs once per server name, with a new connection and a new folder on the shared
// server. A fatal failure in SetUp skips the test's body, so the tests use fs_ without checking
// it.
class WebDavServers : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        test::bypass_proxies_for_loopback();
        server_ = &server_named(GetParam());
        folder_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterized test has the parameter after a slash, as in
        // "CancelMidTransferThenTransferAgain/apache". Left in, the slash would name a folder
        // inside a parent that does not exist, and create_dir would fail.
        for (char& ch : folder_)
            if (ch == '/') ch = '_';
        here_ = tmp_.path();
        // A root of "/" is dropped before the join, as it would give "//name"; a root such as
        // "/dav" gives "/dav/name".
        remote_dir_ = (server_->remote_root == "/" ? "" : server_->remote_root) + "/" + folder_;
        auto c = webdav_connect(server_->location);
        ASSERT_TRUE(c.has_value()) << c.error().text;
        fs_ = std::move(*c);
        ASSERT_TRUE(fs_->create_dir(remote_dir_)) << remote_dir_;
        // The same folder as remote_dir_, seen through the file system. Tests read and write here
        // to check the server's state without relying on the backend under test.
        on_disk_ = server_->files / folder_;
    }
    std::string remote(const std::string& name) const { return remote_dir_ + "/" + name; }

    test::WebDavServer* server_ = nullptr;
    std::unique_ptr<RemoteFs> fs_;
    std::string folder_;
    std::string remote_dir_;
    fs::path on_disk_;
    test::TempDir tmp_;
    fs::path here_;
};

TEST_P(WebDavServers, ListCreateRemoveAndRenameOneItemEach) {
    // Parents are made before their children, since create_dir does not make missing ones, as the
    // 409 at the end of this test shows. The blank here, and the '#' and the accent in the file
    // name below, must be escaped in a URL: a bare '#' would start the fragment and cut the name
    // off.
    ASSERT_TRUE(fs_->create_dir(remote("sub dir")));
    ASSERT_TRUE(fs_->create_dir(remote("full")));
    ASSERT_TRUE(fs_->create_dir(remote("full/inner")));
    test::write_bytes(here_ / "f", "12345");
    const auto open = open_transfer_control();
    for (const char* name : {"caf\xC3\xA9 #1.txt", "full/a.txt", "full/inner/b.txt", "keep.txt"})
        ASSERT_EQ(fs_->upload(here_ / "f", remote(name), nullptr, open.control).kind, TransferOutcome::Kind::Completed);

    auto listed = fs_->list_dir(remote_dir_);
    ASSERT_TRUE(listed.has_value()) << listed.error().text;
    // Only direct children are expected: "full/" stands for itself, while full/a.txt and
    // full/inner must not appear.
    EXPECT_EQ(names(*listed), (std::vector<std::string>{"caf\xC3\xA9 #1.txt", "full/", "keep.txt", "sub dir/"}));
    for (const auto& e : *listed) {
        if (!e.is_dir) EXPECT_EQ(e.size, 5u) << e.name;
        EXPECT_TRUE(e.modified.has_value()) << e.name;
    }
    // A listing of the same folder through a path with a trailing slash.
    EXPECT_EQ(names(fs_->list_dir(remote_dir_ + "/").value()), names(*listed));

    // Renaming onto an existing name is refused and changes nothing.
    auto refused = fs_->rename(remote("keep.txt"), remote("caf\xC3\xA9 #1.txt"));
    ASSERT_FALSE(refused.has_value());
    // In WebDAV, 412 answers a move that forbids overwriting when the target exists, so the server
    // itself makes the refusal and no separate look-up can race with it.
    EXPECT_EQ(refused.error().text, "HTTP 412 Precondition Failed");
    EXPECT_EQ(test::read_file(on_disk_ / "keep.txt"), "12345");
    ASSERT_TRUE(fs_->rename(remote("keep.txt"), remote("moved.txt")));
    EXPECT_TRUE(fs::exists(on_disk_ / "moved.txt"));
    EXPECT_FALSE(fs::exists(on_disk_ / "keep.txt"));

    // One request each removes a file, an empty folder and a full folder.
    ASSERT_TRUE(fs_->remove_file(remote("moved.txt")));
    ASSERT_TRUE(fs_->remove_dir(remote("sub dir")));
    ASSERT_TRUE(fs_->remove_tree(remote("full"), true));
    EXPECT_EQ(names(fs_->list_dir(remote_dir_).value()), (std::vector<std::string>{"caf\xC3\xA9 #1.txt"}));
    // The file was removed a few lines above, so a second removal must report the 404 and not
    // count as a success.
    auto missing = fs_->remove_file(remote("moved.txt"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "HTTP 404 Not Found");
    // "full" is gone by now, so "full/x" is no existing parent for "y", and the server answers
    // with a conflict. Only the status is compared, not the wording after it.
    auto again = fs_->create_dir(remote("full/x/y"));
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(again.error().text.starts_with("HTTP 409")) << again.error().text;
}

TEST_P(WebDavServers, FoldersAreMadeMovedAndRemovedByTheirCollectionUrls) {
    const auto open = open_transfer_control();
    test::write_bytes(here_ / "f", "abc");
    const std::string folder = remote("dossier \xC3\xA9t\xC3\xA9");
    ASSERT_TRUE(fs_->create_dir(folder)) << folder;
    ASSERT_TRUE(fs_->create_dir(folder + "/deep"));
    for (const char* name : {"/a.txt", "/deep/grandchild.txt"})
        ASSERT_EQ(fs_->upload(here_ / "f", folder + name, nullptr, open.control).kind,
                  TransferOutcome::Kind::Completed);
    // The folder lists its own children only, never itself nor a grandchild.
    auto listed = fs_->list_dir(folder);
    ASSERT_TRUE(listed.has_value()) << listed.error().text;
    EXPECT_EQ(names(*listed), (std::vector<std::string>{"a.txt", "deep/"}));

    // The folder is moved with its contents in one call; the checks below look for the subfolder
    // and the grandchild under the new name and for the absence of the old one.
    auto moved = fs_->rename(folder, remote("moved"));
    ASSERT_TRUE(moved.has_value()) << moved.error().text;
    EXPECT_TRUE(fs::is_directory(on_disk_ / "moved" / "deep"));
    EXPECT_FALSE(fs::exists(on_disk_ / path_from_utf8("dossier \xC3\xA9t\xC3\xA9")));
    EXPECT_EQ(names(fs_->list_dir(remote("moved/deep")).value()), (std::vector<std::string>{"grandchild.txt"}));
    ASSERT_TRUE(fs_->create_dir(remote("empty")));
    auto removed = fs_->remove_dir(remote("empty"));
    ASSERT_TRUE(removed.has_value()) << removed.error().text;
    auto tree = fs_->remove_tree(remote("moved"), true);
    ASSERT_TRUE(tree.has_value()) << tree.error().text;
    EXPECT_TRUE(fs_->list_dir(remote_dir_).value().empty());
    // The disk is checked besides the listing, so an entry that the server leaves out of its
    // answer would still be noticed.
    EXPECT_TRUE(fs::is_empty(on_disk_));

    // The root as typed with its trailing '/' is reached, and lists the same rows.
    RemoteLocation slash = server_->location;
    // The slash is added only when missing, so a root of "/" does not become "//".
    if (!slash.root_path.ends_with('/')) slash.root_path += '/';
    auto c = webdav_connect(slash);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    // Two listings are compared with each other and not with fixed names, because the root also
    // holds the folders of other tests that ran on this server.
    EXPECT_EQ(names((*c)->list_dir(slash.root_path).value()), names(fs_->list_dir(server_->remote_root).value()));
}

TEST_P(WebDavServers, TransfersAreByteExactAndAnEmptyFileStaysEmpty) {
    const auto open = open_transfer_control();
    // The sizes cover no bytes, a single byte, 8192 exactly, 3 * 8192 + 17 = 24593, which is no
    // multiple of 8192, and 3 << 20 = 3145728 bytes.
    const struct {
        const char* name;
        std::size_t size;
    } cases[] = {{"empty", 0}, {"one", 1}, {"piece", 8192}, {"odd", 3 * 8192 + 17}, {"big", 3 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = test::bytes_of(c.size, static_cast<unsigned>(c.size));
        test::write_bytes(here_ / c.name, data);
        // Each transfer gets a counter that starts at 0, so its final value can be compared with
        // the size of this case alone.
        auto up = std::make_shared<ProgressCounter>(0);
        ASSERT_EQ(fs_->upload(here_ / c.name, remote(c.name), up, open.control).kind, TransferOutcome::Kind::Completed);
        // The upload is checked on the server's disk before the download, so an error made the
        // same way in both directions cannot cancel itself out.
        EXPECT_EQ(test::read_file(on_disk_ / c.name), data);
        EXPECT_EQ(up->load(), c.size);
        auto down = std::make_shared<ProgressCounter>(0);
        // Downloaded under another name, so the result is not written over the upload's source.
        const fs::path back = here_ / (std::string(c.name) + ".back");
        const TransferOutcome out = fs_->download(remote(c.name), back, down, open.control);
        ASSERT_EQ(out.kind, TransferOutcome::Kind::Completed) << out.error;
        EXPECT_EQ(test::read_file(back), data);
        EXPECT_EQ(down->load(), c.size);
    }
}

TEST_P(WebDavServers, RefusedDownloadLeavesTheLocalFileAndAMissingSourceSendsNothing) {
    const auto open = open_transfer_control();
    test::write_bytes(here_ / "kept.txt", "precious");
    const TransferOutcome out = fs_->download(remote("absent.txt"), here_ / "kept.txt", nullptr, open.control);
    ASSERT_EQ(out.kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(out.error, "HTTP 404 Not Found");
    EXPECT_EQ(test::read_file(here_ / "kept.txt"), "precious");
    // The same refusal with no local file beforehand: the failed download must not leave a new,
    // empty one behind.
    const TransferOutcome none = fs_->download(remote("absent.txt"), here_ / "never.txt", nullptr, open.control);
    EXPECT_EQ(none.kind, TransferOutcome::Kind::Failed);
    EXPECT_FALSE(fs::exists(here_ / "never.txt"));

    const TransferOutcome up = fs_->upload(here_ / "no-such-file", remote("x"), nullptr, open.control);
    ASSERT_EQ(up.kind, TransferOutcome::Kind::Failed);
    // Error 2 is "file not found" on both Linux and Windows. Only the end is compared, as the text
    // before it is the system's own wording.
    EXPECT_TRUE(up.error.ends_with("(os error 2)")) << up.error;
    EXPECT_FALSE(fs::exists(on_disk_ / "x"));
}

TEST_P(WebDavServers, CancelMidTransferThenTransferAgain) {
    const std::string big = test::bytes_of(16 << 20, 3);
    // Written straight to both sides, so each direction has its source without a prior transfer
    // through the backend.
    test::write_bytes(on_disk_ / "big.bin", big);
    test::write_bytes(here_ / "big.bin", big);
    for (bool download : {true, false}) {
        SCOPED_TRACE(download ? "download" : "upload");
        test::expect_cancelled_mid_transfer(*fs_, download, remote("big.bin"), here_ / "big.bin", remote("part.bin"),
                                            big);
        // A control of its own for the next transfer, so that the earlier cancel cannot reach it.
        // The backend object stays the same, which is the point: it must still work after a
        // cancelled transfer.
        test::Control fresh;
        test::write_bytes(on_disk_ / "small.bin", "after the cancel");
        TransferOutcome next = fs_->download(remote("small.bin"), here_ / "small.bin", nullptr, fresh.shared);
        ASSERT_EQ(next.kind, TransferOutcome::Kind::Completed) << next.error;
        EXPECT_EQ(test::read_file(here_ / "small.bin"), "after the cancel");
    }
}

TEST_P(WebDavServers, PauseMidTransferHoldsUntilResume) {
    const std::string big = test::bytes_of(8 << 20, 5);
    test::write_bytes(on_disk_ / "big.bin", big);
    // The upload reads up.bin and not big.bin, because the download that runs first writes to the
    // local big.bin.
    test::write_bytes(here_ / "up.bin", big);
    for (bool download : {true, false}) {
        SCOPED_TRACE(download ? "download" : "upload");
        // The helper runs the transfer through the callback with its own progress and control. The
        // path after the callback is where the bytes arrive: the local file for a download, the
        // server's disk for an upload.
        test::expect_paused_mid_transfer(
            [&](const auto& progress, const auto& control) {
                return download ? fs_->download(remote("big.bin"), here_ / "big.bin", progress, control)
                                : fs_->upload(here_ / "up.bin", remote("up.bin"), progress, control);
            },
            download ? here_ / "big.bin" : on_disk_ / "up.bin", big);
    }
}

TEST_P(WebDavServers, AWrongPasswordFailsTheConnect) {
    // A copy, since the location belongs to the server that the other tests share.
    RemoteLocation wrong = server_->location;
    wrong.password = "not the password";
    auto c = webdav_connect(wrong);
    // The connect itself must fail, so a wrong password shows at once and not at the first
    // listing.
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error().text, "HTTP 401 Unauthorized");
    // The switch of every connect reaches this backend.
    auto any = remote_connect_any(server_->location);
    ASSERT_TRUE(any.has_value()) << any.error().text;
    EXPECT_TRUE((*any)->list_dir(remote_dir_).has_value());
}

// The parameter serves as the test's name suffix, as the key for server_named and, through the
// test's name, as part of the remote folder.
INSTANTIATE_TEST_SUITE_P(Servers, WebDavServers, ::testing::Values("apache", "nginx", "lighttpd", "rclone"),
                         [](const auto& info) { return info.param; });

// TLS: the server's certificate is verified; a private authority is trusted only when
// given to the backend.
TEST(WebDavTls, CertificateOfAnUnknownAuthorityIsRefusedAndAGivenOneTrusted) {
    test::bypass_proxies_for_loopback();
    test::WebDavServer& s = server_named("apache");
    RemoteLocation tls = s.location;
    // The same Apache is reached over TLS by changing the scheme and the port; the user, the
    // password and the root path stay as they are.
    tls.insecure_http = false;
    tls.port = s.tls_port;
    auto refused = webdav_connect(tls);
    ASSERT_FALSE(refused.has_value());
    // The error must name the URL of the root folder, with the slash at its end.
    const std::string url = "https://127.0.0.1:" + std::to_string(s.tls_port) + "/dav/";
    EXPECT_TRUE(refused.error().text.starts_with("error sending request for url (" + url + ")"))
        << refused.error().text;
    WebDavOptions trusted;
    trusted.extra_ca_file = s.ca_file;
    auto ok = webdav_connect(tls, trusted);
    ASSERT_TRUE(ok.has_value()) << ok.error().text;
    EXPECT_TRUE((*ok)->list_dir("/dav").has_value());
}

}  // namespace
}  // namespace tf
