// The Windows program under Wine connecting to servers the case starts on 127.0.0.1 (the
// Linux fixtures: OpenSSH's sshd, pyftpdlib, Apache with mod_dav): Ctrl+N, the protocol's
// chip, the typed fields and Connect (the new host key accepted for SFTP) give a remote tab
// in the right pane that lists the server's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/files.h"
#include "support/ftp_servers.h"
#include "support/program_probe.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "support/webdav_servers.h"
#include "support/wine_program.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A running server of one kind: where the program connects, the remote folder it opens and
// the files there as this program sees them.
struct Served {
    RemoteLocation location;
    std::string remote_root;
    std::unique_ptr<SshdServer> sshd;
    std::unique_ptr<FtpServer> ftp;
    std::unique_ptr<WebDavServer> dav;
};

// The server of the chip `protocol`, with a file in its folder.
Served start_server(const std::string& protocol, const fs::path& work) {
    Served s;
    fs::path files;
    if (protocol == "SFTP") {
        s.sshd = SshdServer::start();
        s.location = s.sshd->location;
        s.remote_root = s.sshd->remote_files;
        files = s.sshd->files;
    } else if (protocol == "FTP") {
        s.ftp = start_pyftpdlib(work);
        s.location = s.ftp->location;
        s.remote_root = s.ftp->remote_root;
        files = s.ftp->files;
    } else {
        s.dav = start_apache_dav(work);
        s.location = s.dav->location;
        s.remote_root = s.dav->remote_root;
        files = s.dav->files;
    }
    write_file(files / "from_server.txt", "served");
    fs::create_directories(files / "remote folder");
    if (s.sshd) {
        s.sshd->give_to_account(files / "from_server.txt");
        s.sshd->give_to_account(files / "remote folder");
    }
    if (s.ftp) s.ftp->give_to_server(files);
    return s;
}

class WineProgramRemote : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The program inherits this environment: no proxy for the loopback servers.
        bypass_proxies_for_loopback();
        for (const char* d : {"left", "right"}) fs::create_directories(tmp / d);
        write_file(tmp / "right/local.txt", "local");
        wine.write_config(tmp / "left", tmp / "right");
    }
    // The servers' folders, apart from the case's own (which only its owner may enter).
    TempDir work;
    TempDir tmp;
    WineProgram wine{tmp.path()};
};

TEST_P(WineProgramRemote, TheConnectionWindowOpensTheServersFolderInAPane) {
    const std::string protocol = GetParam();
    const Served server = start_server(protocol, work.path());
    ASSERT_TRUE(wine.start()) << wine.failure();
    ASSERT_TRUE(wine.wait_frame([](const json& f) { return probe_pane_rows(f, "pane_right").size() == 2; }))
        << wine.failure();

    wine.key("Tab");  // the right pane is active: the connection opens there
    wine.key("ctrl+n");
    const json chip = wine.wait_item("connect_window/protocols/chip:" + protocol);
    ASSERT_TRUE(chip.is_object()) << wine.failure();
    wine.click(chip);
    ASSERT_TRUE(wine.wait_frame([&](const json& f) {
        const json* it = frame_item(f, "connect_window/protocols/chip:" + protocol);
        return it != nullptr && it->value("selected", false);
    })) << wine.failure();
    if (protocol == "WebDAV") {
        // The test server speaks plain HTTP: allowed only when asked for.
        const json insecure = wine.wait_item("connect_window/checkbox:insecure_http");
        ASSERT_TRUE(insecure.is_object()) << wine.failure();
        wine.click(insecure);
        ASSERT_TRUE(wine.wait_frame([](const json& f) {
            const json* it = frame_item(f, "connect_window/checkbox:insecure_http");
            return it != nullptr && it->value("selected", false);
        })) << wine.failure();
    }
    const RemoteLocation& l = server.location;
    for (const auto& [field, text] :
         std::vector<std::pair<std::string, std::string>>{{"host", l.host},
                                                          {"port", std::to_string(l.port)},
                                                          {"username", l.username},
                                                          {"password", l.password},
                                                          {"root_path", server.remote_root}}) {
        const json it = wine.wait_item("connect_window/text_field:" + field);
        ASSERT_TRUE(it.is_object()) << field << "\n" << wine.failure();
        ASSERT_TRUE(wine.fill(it, text)) << field << "\n" << wine.failure();
    }
    const json connect = wine.wait_item("connect_window/button:Connect");
    ASSERT_TRUE(connect.is_object()) << wine.failure();
    wine.click(connect);

    if (protocol == "SFTP") {
        // A first connection shows the server's new host key; accepting it goes on.
        const json accept = wine.wait_item("host_key_new/button:Accept");
        ASSERT_TRUE(accept.is_object()) << wine.failure();
        wine.click(accept);
    }
    json f;
    const bool listed = wine.wait_frame(
        [](const json& fr) {
            const auto rows = probe_pane_rows(fr, "pane_right");
            return std::find(rows.begin(), rows.end(), "from_server.txt") != rows.end();
        },
        &f);
    ASSERT_TRUE(listed) << wine.failure();
    const auto rows = probe_pane_rows(f, "pane_right");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "remote folder"), rows.end()) << wine.failure();
    EXPECT_FALSE(frame_has_prefix(f, "connect_window/")) << "the window closes once connected";
    // The local pane is still there, as it was.
    EXPECT_EQ(frame_text(f, "path_bar/text_field:path_left"), wine_path(tmp / "left"));
    EXPECT_EQ(wine.close(), 0) << wine.failure();
}

INSTANTIATE_TEST_SUITE_P(Servers, WineProgramRemote, ::testing::Values("SFTP", "FTP", "WebDAV"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tf::test
