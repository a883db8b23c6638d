// Upload, download and remote deletion between a local tab and a remote tab connected to
// real servers the fixture starts on 127.0.0.1: pyftpdlib and Apache with mod_dav.
#include <gtest/gtest.h>

#include <map>

#include "app/actions/apply_dialog.h"
#include "remote/remote_connect.h"
#include "support/ftp_servers.h"
#include "support/jobs_fixture.h"
#include "support/remote_listing_wait.h"
#include "support/transfer_support.h"
#include "support/webdav_servers.h"

namespace tf::jobs_test {
namespace {

struct Served {
    RemoteLocation location;
    fs::path files;
};

// The servers' folder, made before any test points TMPDIR into its own folder.
test::TempDir& work() {
    static test::TempDir dir;
    return dir;
}

// One server of each kind for the whole program, started at first use.
const Served& server_named(const std::string& name) {
    static std::map<std::string, Served> servers;
    static std::unique_ptr<test::FtpServer> ftp;
    static std::unique_ptr<test::WebDavServer> dav;
    auto it = servers.find(name);
    if (it != servers.end()) return it->second;
    if (name == "ftp") {
        ftp = test::start_pyftpdlib(work().path());
        return servers[name] = Served{ftp->location, ftp->files};
    }
    dav = test::start_apache_dav(work().path());
    return servers[name] = Served{dav->location, dav->files};
}

class RemoteJobServers : public JobsTest, public ::testing::WithParamInterface<std::string> {
protected:
    static void SetUpTestSuite() { (void)work(); }  // makes the folder once, before the tests
    void SetUp() override {
        JobsTest::SetUp();
        test::bypass_proxies_for_loopback();
        server_ = &server_named(GetParam());
        fs::remove_all(server_->files / "t");
    }
    // The right tab shows the server's folder over a connection of its own.
    void open_remote_right() {
        Tab& t = tab(PaneSide::Right);
        RemoteTabState st;
        st.location = server_->location;
        st.virtual_root = remote_virtual_root(st.location);
        auto c = remote_connect_any(st.location);
        ASSERT_TRUE(c.has_value()) << c.error().text;
        st.connection = share_connection(std::move(*c));
        t.path = st.virtual_root;
        t.remote = std::move(st);
        relist_right();
    }
    void relist_right() {
        Tab& t = tab(PaneSide::Right);
        tab_reload_listing(t, false);
        ASSERT_TRUE(test::wait_remote_listing(t));
        t.selection.clear();
    }
    void expect_jobs_clean() {
        for (const auto& j : jobs()) {
            EXPECT_FALSE(j.cancelled) << j.title;
            for (const auto& e : j.errors) ADD_FAILURE() << j.title << ": " << e.path << ": " << e.error;
        }
    }
    const Served* server_ = nullptr;
};

TEST_P(RemoteJobServers, F5UploadsAndDownloadsATreeByteExactAndDeleteRemovesIt) {
    const std::string a = test::bytes_of(300 * 1024 + 7, 1);
    const std::string b = test::bytes_of(1000, 2);
    test::write_bytes((fs::create_directories(left_ / "t/sub"), left_ / "t/a.bin"), a);
    test::write_bytes(left_ / "t/sub/b.bin", b);
    fs::create_directories(left_ / "t/empty");
    open_remote_right();

    point_at(PaneSide::Left, "t");
    start_copy_move(app, false);
    ASSERT_EQ(jobs().size(), 1u);
    ASSERT_TRUE(all_jobs_ended());
    expect_jobs_clean();
    EXPECT_EQ(jobs()[0].files_done, 2u);
    EXPECT_EQ(test::read_file(server_->files / "t/a.bin"), a);
    EXPECT_EQ(test::read_file(server_->files / "t/sub/b.bin"), b);
    EXPECT_TRUE(fs::is_directory(server_->files / "t/empty"));

    // Back down, checked: the server publishes no .sha256, so local ones are written.
    fs::rename(left_ / "t", left_ / "t_sent");
    app.config.verify_after_copy = true;
    relist_right();
    app.active_side = PaneSide::Right;
    tab(PaneSide::Right).cursor = row_of(tab(PaneSide::Right), "t");
    tab_reload_listing(tab(PaneSide::Left), false);
    start_copy_move(app, false);
    ASSERT_EQ(jobs().size(), 2u);
    ASSERT_TRUE(all_jobs_ended());
    expect_jobs_clean();
    EXPECT_EQ(jobs()[1].files_done, 2u);
    EXPECT_EQ(test::read_file(left_ / "t/a.bin"), a);
    EXPECT_EQ(test::read_file(left_ / "t/sub/b.bin"), b);
    EXPECT_TRUE(fs::is_directory(left_ / "t/empty"));
    EXPECT_TRUE(fs::exists(left_ / "t/a.bin.sha256"));

    relist_right();
    apply_dialog_result(app, action::Delete{{tab(PaneSide::Right).path / "t"}, PaneSide::Right, false});
    ASSERT_EQ(jobs().size(), 3u);
    ASSERT_TRUE(all_jobs_ended());
    expect_jobs_clean();
    EXPECT_FALSE(fs::exists(server_->files / "t"));
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteJobServers, ::testing::Values("ftp", "webdav"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tf::jobs_test
