// Connecting through the network connection window to real servers the fixture starts on
// 127.0.0.1 (pyftpdlib, Apache with mod_dav): Ctrl+N, the typed fields and Connect give a
// remote tab in the pane the window was opened for, a wrong password shows the server's
// refusal, and the saved favorite in the sidebar connects again.
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "remote/connect_form.h"
#include "remote/password_protect.h"
#include "shell/shell_fixture.h"
#include "support/files.h"
#include "support/ftp_servers.h"
#include "support/remote_listing_wait.h"
#include "support/webdav_servers.h"
#include "ui/key_events.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Served {
    RemoteLocation location;
    fs::path files;
    std::string remote_root;
};

// The system's temporary folder as the program started: a test's fixture points TMPDIR
// into its own folder, which only its owner may enter and which goes with the test, while
// the servers serve their files for the whole program, Apache as another user.
const fs::path kServersBase = fs::temp_directory_path();

// One server of each kind for the whole program, started at first use.
const Served& server_named(const std::string& name) {
    static test::TempDir work{kServersBase};
    static std::map<std::string, Served> servers;
    static std::unique_ptr<test::FtpServer> ftp;
    static std::unique_ptr<test::WebDavServer> dav;
    if (auto it = servers.find(name); it != servers.end()) return it->second;
    if (name == "ftp") {
        ftp = test::start_pyftpdlib(work.path());
        return servers[name] = Served{ftp->location, ftp->files, ftp->remote_root};
    }
    dav = test::start_apache_dav(work.path());
    return servers[name] = Served{dav->location, dav->files, dav->remote_root};
}

class ConnectServers : public shell_test::ShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        test::bypass_proxies_for_loopback();
        server_ = &server_named(GetParam());
        test::write_file(server_->files / "from_server.txt", "served");
    }
    ConnectForm& form() { return *app().connect_form; }
    // Types `text` into the form's field `id` in place of what it holds.
    void type_into(std::string_view id, const std::string& text) {
        const std::string name = fmt::format("connect_window/text_field:{}", id);
        ASSERT_TRUE(click(name));
        ui().key_press(GLFW_KEY_A, kModCtrl);
        ui().tick();
        ui().type_text(text);
        ui().ticks(2);
        if (id != "password") EXPECT_EQ(item(name)->text, std::optional<std::string>(text));
        else EXPECT_EQ(form().password, text);
    }
    // Ctrl+N for the right pane, the server's fields typed (the password given), Connect.
    void connect_through_the_window(const std::string& password) {
        app().active_side = PaneSide::Right;
        ui().key_press(GLFW_KEY_N, kModCtrl);
        ui().ticks(3);
        ASSERT_TRUE(app().connect_form.has_value());
        app().active_side = PaneSide::Left;  // the form keeps the side it was opened for
        const RemoteLocation& l = server_->location;
        const bool dav = l.protocol == RemoteProtocol::WebDav;
        ASSERT_TRUE(click(dav ? "connect_window/protocols/chip:WebDAV" : "connect_window/protocols/chip:FTP"));
        ui().ticks(2);
        if (dav) {
            ASSERT_TRUE(click("connect_window/checkbox:insecure_http"));
            ui().ticks(2);
        }
        type_into("host", " " + l.host + " ");
        type_into("port", std::to_string(l.port));
        type_into("username", l.username);
        type_into("password", password);
        type_into("root_path", server_->remote_root);
        ASSERT_TRUE(click("connect_window/button:Connect"));
    }
    // Frames until the connect ended (a generous bound for "does not hang").
    bool wait_connect_end() {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (app().connect_form && app().connect_form->connecting) {
            if (std::chrono::steady_clock::now() > end) return false;
            ui().tick();
        }
        ui().ticks(2);
        return true;
    }
    void expect_remote_tab_on_the_right(std::size_t tabs) {
        Pane& right = app().pane(PaneSide::Right);
        ASSERT_EQ(right.tabs.size(), tabs);
        EXPECT_EQ(right.active, tabs - 1);
        EXPECT_EQ(app().active_side, PaneSide::Right);
        Tab& t = right.tabs.back();
        ASSERT_TRUE(t.remote.has_value());
        EXPECT_EQ(t.path, remote_virtual_root(server_->location));
        ASSERT_TRUE(test::wait_remote_listing(t));
        bool found = false;
        for (const auto& e : t.entries) found = found || e.name == "from_server.txt";
        EXPECT_TRUE(found) << "the server's file is listed";
        EXPECT_FALSE(t.listing_error.has_value()) << t.listing_error.value_or("");
    }
    const Served* server_ = nullptr;
};

TEST_P(ConnectServers, ConnectOpensARemoteTabAndTheFavoriteConnectsAgain) {
    start();
    connect_through_the_window(server_->location.password);
    ASSERT_TRUE(wait_connect_end());
    ASSERT_FALSE(app().connect_form.has_value()) << app().connect_form->error.value_or("");
    expect_remote_tab_on_the_right(2);

    // Saved as a favorite with its sealed password, the host as typed.
    const AppConfig saved = saved_config();
    ASSERT_EQ(saved.remote_favorites.size(), 1u);
    const RemoteFavorite& fav = saved.remote_favorites[0];
    EXPECT_EQ(fav.host, " " + server_->location.host + " ");
    EXPECT_EQ(fav.port, server_->location.port);
    ASSERT_TRUE(fav.password_protected.has_value());
    EXPECT_EQ(unprotect_password(*fav.password_protected), server_->location.password);
    EXPECT_EQ(config_text().find(server_->location.password), std::string::npos);

    // The sidebar's favorite connects at once, into the active pane.
    app().active_side = PaneSide::Right;
    ui().ticks(2);
    ASSERT_TRUE(click(fmt::format("sidebar_item:{}", fav.label)));
    ASSERT_TRUE(wait_connect_end());
    ASSERT_FALSE(app().connect_form.has_value()) << app().connect_form->error.value_or("");
    expect_remote_tab_on_the_right(3);
    EXPECT_EQ(saved_config().remote_favorites.size(), 1u) << "saved again in place";
}

TEST_P(ConnectServers, WrongPasswordShowsTheServersRefusal) {
    start();
    connect_through_the_window("not-the-password");
    ASSERT_TRUE(wait_connect_end());
    ASSERT_TRUE(app().connect_form.has_value());
    ASSERT_TRUE(form().error.has_value());
    EXPECT_FALSE(form().connecting);
    const std::string shown = item("connect_window/error")->text.value_or("");
    EXPECT_EQ(shown, *form().error);
    if (GetParam() == "ftp") EXPECT_NE(shown.find("530"), std::string::npos) << shown;
    else EXPECT_NE(shown.find("401"), std::string::npos) << shown;
    EXPECT_EQ(app().pane(PaneSide::Right).tabs.size(), 1u);
    EXPECT_TRUE(saved_config().remote_favorites.empty());
    EXPECT_NE(maybe("connect_window/button:Connect"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectServers, ::testing::Values("ftp", "webdav"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tf
