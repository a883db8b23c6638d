// The network connection window in the real UI step, headless: Ctrl+N opens it, the
// protocol chips and the port, the WebDAV-only box, the favorites list (refill, remove),
// the password box under "Save as favorite", the error and the waiting row, and what
// Connect, Cancel and the close button do to the form and to a running connect.
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/actions/connect_actions.h"
#include "remote/connect_form.h"
#include "remote/connect_window.h"
#include "remote/remote_connect.h"
#include "shell/shell_fixture.h"
#include "ui/key_events.h"
#include "ui/palette.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

// Each test runs whole UI frames and reads two sides: the form's own fields, and the items the
// last frame drew, looked up by path. A field written directly through form() shows in the drawn
// items only after another frame, so a tick stands between such a write and the check or click
// that depends on it.
class ConnectWindowTest : public shell_test::ShellTest {
protected:
    // The connector a test installs can capture that test's locals by reference, and those are
    // gone once the body returns. Clearing it here keeps a later connect from calling into them.
    void TearDown() override {
        set_remote_connector_for_tests({});
        ShellTest::TearDown();
    }
    // Valid only while the window is open, since it dereferences the optional. Checks that the
    // form is gone read app().connect_form instead.
    ConnectForm& form() { return *app().connect_form; }
    // Ctrl+N, then frames until the window has been laid out.
    void open() {
        ui().key_press(GLFW_KEY_N, kModCtrl);
        ui().ticks(3);
        ASSERT_TRUE(app().connect_form.has_value());
    }
    std::string text(std::string_view name) {
        const ui::ProbeItem* it = maybe(name);
        return it && it->text ? *it->text : std::string("<none>");
    }
    // A chip without a selected state counts as not selected.
    bool chip_selected(std::string_view label) {
        const ui::ProbeItem* it = item(fmt::format("connect_window/protocols/chip:{}", label));
        return it && it->selected.value_or(false);
    }
    // Counts by prefix, so zero means that no part of a window was drawn, neither its frame nor
    // its buttons.
    static std::size_t probe_last_frame_prefix(std::string_view prefix) {
        return ui::probe_last_frame().find_all_prefix(prefix).size();
    }
    // The two extra frames let the window react and be drawn again, so the next lookup sees the
    // result of the click. No frames run when the click itself fails.
    bool click_and_settle(std::string_view name) {
        if (!click(name)) return false;
        ui().ticks(2);
        return true;
    }
    // The form runs a connect fed by the test.
    Sender<ConnectEvent> fake_connect(Receiver<bool>* replies = nullptr) {
        // Two channels stand in for the connect: events go from the test to the form, host-key
        // answers come back from the form to the test. The caller has to keep the returned sender,
        // because letting it go closes the event channel.
        auto [tx, rx] = make_channel<ConnectEvent>();
        auto [rtx, rrx] = make_channel<bool>();
        form().events = std::move(rx);
        form().host_key_reply = std::move(rtx);
        // No connector runs here, so the flag that puts the window into its waiting state is set
        // by hand.
        form().connecting = true;
        // Without `replies` the receiving end dies with this function, which suits the tests that
        // never answer a host-key question.
        if (replies) *replies = std::move(rrx);
        // A structured binding is not moved implicitly on return, so the move has to be written
        // out.
        return std::move(tx);
    }
};

TEST_F(ConnectWindowTest, CtrlNOpensAFreshFormOnTheActiveSide) {
    start();
    app().active_side = PaneSide::Right;
    open();
    EXPECT_EQ(form().side, PaneSide::Right);
    EXPECT_EQ(text("connect_window/dialog_header:Network connection/title"), "Network connection");
    EXPECT_TRUE(chip_selected("SFTP"));
    EXPECT_EQ(item("connect_window/text_field:port")->text, std::optional<std::string>("22"));
    EXPECT_EQ(item("connect_window/text_field:root_path")->text, std::optional<std::string>("/"));
    EXPECT_EQ(maybe("connect_window/checkbox:insecure_http"), nullptr);
    EXPECT_NE(maybe("connect_window/checkbox:save_password"), nullptr);
    EXPECT_EQ(maybe("connect_window/favorites_title"), nullptr) << "no favorites: no list";
    EXPECT_NE(maybe("connect_window/button:Connect"), nullptr);
    EXPECT_NE(maybe("connect_window/button:Cancel"), nullptr);
    // The fields and the chips together are at least 360 points wide.
    const ui::ProbeItem* host = item("connect_window/text_field:host");
    const ui::ProbeItem* label = item("connect_window/label:host");
    ASSERT_TRUE(host && label);
    // Measured from the left edge of the label to the right edge of the field. The bound is one
    // point below 360 to leave room for rounding.
    EXPECT_GE(host->max().x - label->min().x, 359.0f);
}

TEST_F(ConnectWindowTest, ChipsSetThePortAndTheWebDavBoxComesAndGoes) {
    start();
    open();
    ASSERT_TRUE(click_and_settle("connect_window/protocols/chip:WebDAV"));
    EXPECT_EQ(form().protocol, RemoteProtocol::WebDav);
    EXPECT_EQ(form().port, "443");
    ASSERT_NE(maybe("connect_window/checkbox:insecure_http"), nullptr);
    form().insecure_http = true;
    // The chip already selected keeps a typed port.
    form().port = "8443";
    // The port was written straight into the form, so one frame passes before the click for the
    // window to take it up.
    ui().tick();
    ASSERT_TRUE(click_and_settle("connect_window/protocols/chip:WebDAV"));
    EXPECT_EQ(form().port, "8443");
    // Another chip writes its default port even over a typed one; the box goes, its value stays.
    ASSERT_TRUE(click_and_settle("connect_window/protocols/chip:SFTP"));
    EXPECT_EQ(form().port, "22");
    EXPECT_EQ(maybe("connect_window/checkbox:insecure_http"), nullptr);
    // The value outlives the box: it was set under WebDAV and is still true under SFTP, where the
    // box is not drawn.
    EXPECT_TRUE(form().insecure_http);
    ASSERT_TRUE(click_and_settle("connect_window/protocols/chip:FTP"));
    EXPECT_EQ(form().port, "21");
    EXPECT_TRUE(chip_selected("FTP"));
    EXPECT_FALSE(chip_selected("SFTP"));
}

TEST_F(ConnectWindowTest, SavePasswordBoxHidesWithSaveAsFavoriteAndKeepsItsValue) {
    start();
    open();
    // The box starts checked. Turning it off first makes the kept value differ from the default,
    // so a box that came back reset would be noticed below.
    ASSERT_TRUE(click_and_settle("connect_window/checkbox:save_password"));
    EXPECT_FALSE(form().save_password);
    ASSERT_TRUE(click_and_settle("connect_window/checkbox:save_as_favorite"));
    EXPECT_FALSE(form().save_as_favorite);
    EXPECT_EQ(maybe("connect_window/checkbox:save_password"), nullptr);
    ASSERT_TRUE(click_and_settle("connect_window/checkbox:save_as_favorite"));
    ASSERT_NE(maybe("connect_window/checkbox:save_password"), nullptr);
    // The fallback is true, so a box that reports no selected state fails the check instead of
    // passing as unchecked.
    EXPECT_FALSE(item("connect_window/checkbox:save_password")->selected.value_or(true));
}

TEST_F(ConnectWindowTest, EmptyHostShowsTheErrorInTheErrorColourAndNoSpinner) {
    start();
    open();
    ASSERT_TRUE(click_and_settle("connect_window/button:Connect"));
    EXPECT_EQ(form().error, std::optional<std::string>("Host is required."));
    EXPECT_FALSE(form().connecting);
    const ui::ProbeItem* err = item("connect_window/error");
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->text, std::optional<std::string>("Host is required."));
    // Compared with the palette's slot and not with a literal colour, so a changed shade does not
    // break the test.
    EXPECT_EQ(err->color, std::optional<ui::Rgba>(ui::theme_palette(true)[ui::kSlotDanger]));
    EXPECT_EQ(maybe("connect_window/connecting"), nullptr);
    EXPECT_NE(maybe("connect_window/button:Connect"), nullptr);
}

TEST_F(ConnectWindowTest, WhileConnectingTheRowWaitsAndAFailureBringsTheButtonsBack) {
    start();
    open();
    form().host = "h";
    auto tx = fake_connect();
    ui().ticks(2);
    EXPECT_EQ(text("connect_window/connecting"), "Connecting...");
    EXPECT_EQ(maybe("connect_window/button:Connect"), nullptr);
    EXPECT_EQ(maybe("connect_window/button:Cancel"), nullptr);
    // The form picks the event up in the next frames, ends its waiting state and shows the text
    // unchanged.
    tx.send(ConnectEvent{connect_event::Failed{"Connection refused (os error 111)"}});
    ui().ticks(2);
    EXPECT_EQ(text("connect_window/error"), "Connection refused (os error 111)");
    EXPECT_NE(maybe("connect_window/button:Connect"), nullptr);
    EXPECT_EQ(maybe("connect_window/connecting"), nullptr);
}

TEST_F(ConnectWindowTest, FavoritesRefillTheFormAndRemoveThemselves) {
    AppConfig c = config();
    // The two entries differ in protocol, host, port, user, root path and the insecure flag, so a
    // refill from the wrong one shows up: the second must give 8080 and an empty root path, not
    // 2121 and "/pub".
    c.remote_favorites = {
        RemoteFavorite{"bob@ftp.example", RemoteProtocol::Ftp, "ftp.example", 2121, "bob", "/pub", false, std::nullopt},
        RemoteFavorite{"@dav.example", RemoteProtocol::WebDav, "dav.example", 8080, "", "", true, std::nullopt},
    };
    start(c);
    app().active_side = PaneSide::Right;
    open();
    EXPECT_EQ(text("connect_window/favorites_title"), "FAVORITES");
    EXPECT_EQ(text("connect_window/favorites/favorite:0"), "bob@ftp.example");
    EXPECT_EQ(text("connect_window/favorites/favorite:1"), "@dav.example");
    // A click on a favorite while a connect runs drops it and refills the form, side kept.
    form().host = "other";
    // The old error, the other host and the running connect are all there to be cleared by the
    // click.
    form().error = "old error";
    auto tx = fake_connect();
    ui().ticks(2);
    ASSERT_TRUE(click_and_settle("connect_window/favorites/favorite:1"));
    EXPECT_EQ(form().side, PaneSide::Right);
    EXPECT_EQ(form().protocol, RemoteProtocol::WebDav);
    EXPECT_EQ(form().host, "dav.example");
    EXPECT_EQ(form().port, "8080");
    EXPECT_EQ(form().root_path, "");
    EXPECT_TRUE(form().insecure_http);
    EXPECT_FALSE(form().connecting);
    EXPECT_FALSE(form().events.has_value());
    EXPECT_FALSE(form().error.has_value());
    // Sending fails once the receiver is gone, which proves that the refill dropped the form's end
    // of the channel and did not merely reset the flag.
    EXPECT_FALSE(tx.send(ConnectEvent{connect_event::Failed{"late"}})) << "the old connect is abandoned";
    EXPECT_NE(maybe("connect_window/button:Connect"), nullptr);

    // Removing: at once, saved, and with the last one the title and the list go.
    ASSERT_TRUE(click_and_settle("connect_window/favorites/remove:0"));
    ASSERT_EQ(app().config.remote_favorites.size(), 1u);
    EXPECT_EQ(app().config.remote_favorites[0].host, "dav.example");
    EXPECT_EQ(saved_config().remote_favorites.size(), 1u);
    // The indices follow the current list: after the first removal the former entry 1 is entry 0,
    // so the same path removes the last one.
    ASSERT_TRUE(click_and_settle("connect_window/favorites/remove:0"));
    EXPECT_TRUE(app().config.remote_favorites.empty());
    EXPECT_TRUE(saved_config().remote_favorites.empty());
    EXPECT_EQ(maybe("connect_window/favorites_title"), nullptr);
    EXPECT_EQ(maybe("connect_window/favorites/favorite:0"), nullptr);
    EXPECT_TRUE(app().connect_form.has_value());
}

TEST_F(ConnectWindowTest, AFavoriteKeepsTheWindowAtItsUsualWidth) {
    for (const ImVec2 display : {ImVec2(1600, 1000), ImVec2(1024, 700)}) {
        SCOPED_TRACE(display.x);
        // The host field fills the content width: its width is the window's less the labels.
        auto field_width = [&](std::vector<RemoteFavorite> favorites) {
            // The application and the driver of the previous measurement go first, so each width
            // comes from a newly started window at this display size.
            app_.reset();
            ui_.reset();
            AppConfig c = config();
            c.remote_favorites = std::move(favorites);
            test::UiDriver::Options o;
            o.display_size = display;
            start(c, o);
            open();
            ui().ticks(20);  // a window that grew a little every frame would show it by now
            const ui::ProbeItem* host = item("connect_window/text_field:host");
            // rect.z is the width. A missing field gives 0, which the check on `usual` turns into
            // a failure.
            return host ? host->rect.z : 0.0f;
        };
        const float usual = field_width({});
        ASSERT_GT(usual, 0.0f);
        // Measured second on purpose: the window with the favorite stays open afterwards, and the
        // lookups of the cross and the host field below read it.
        const float with_one = field_width({RemoteFavorite{"bob@ftp.example", RemoteProtocol::Ftp, "ftp.example", 21,
                                                           "bob", "/", false, std::nullopt}});
        EXPECT_FLOAT_EQ(with_one, usual);
        // The cross ends inside the list's frame, at the fields' right edge.
        const ui::ProbeItem* host = item("connect_window/text_field:host");
        const ui::ProbeItem* cross = item("connect_window/favorites/remove:0");
        ASSERT_NE(host, nullptr);
        ASSERT_NE(cross, nullptr);
        EXPECT_LE(cross->rect.x + cross->rect.z, host->rect.x + host->rect.z + 0.5f);
    }
}

TEST_F(ConnectWindowTest, CancelAndCloseDropTheFormAndRefuseAWaitingHostKey) {
    start();
    for (const char* button :
         {"connect_window/button:Cancel", "connect_window/dialog_header:Network connection/close"}) {
        SCOPED_TRACE(button);
        open();
        ASSERT_TRUE(click_and_settle(button));
        EXPECT_FALSE(app().connect_form.has_value());
        EXPECT_EQ(maybe("connect_window/dialog_header:Network connection/title"), nullptr);
    }
    // Closed while a host-key question waits: the waiting connect reads a refusal.
    open();
    form().host = "h";
    Receiver<bool> replies;
    auto tx = fake_connect(&replies);
    form().host_key_prompt = HostKeyPrompt{HostKeyNew{"ssh-ed25519", "SHA256:k"}};
    ui().ticks(2);
    ASSERT_TRUE(click_and_settle("connect_window/dialog_header:Network connection/close"));
    EXPECT_FALSE(app().connect_form.has_value());
    bool answer = false;
    // No answer is ever sent. Dropping the form destroys its reply sender, so the waiting side
    // gets Closed and not a value. The 60 seconds are only an upper bound.
    EXPECT_EQ(replies.recv_for(answer, 60s), RecvStatus::Closed);
}

TEST_F(ConnectWindowTest, HostKeyQuestionIsAskedOverTheWindowAndAnsweredOnce) {
    start();
    struct Case {
        HostKeyPrompt prompt;
        const char* window;
        const char* title;
        const char* button;
        // The value expected on the reply channel, where true means the key was refused.
        bool refused;
    };
    const Case cases[] = {
        {HostKeyNew{"ssh-ed25519", "SHA256:new"}, "host_key_new", "New host key", "host_key_new/button:Accept", false},
        {HostKeyNew{"ssh-ed25519", "SHA256:new"}, "host_key_new", "New host key", "host_key_new/button:Reject", true},
        {HostKeyChanged{"ssh-rsa", "SHA256:a", "SHA256:b"}, "host_key_changed", "The host key has changed",
         "host_key_changed/button:Abort", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        open();
        form().host = "files.example";
        Receiver<bool> replies;
        auto tx = fake_connect(&replies);
        // Here the question arrives as an event, the way a running connect would ask it, and the
        // form has to turn it into the prompt.
        tx.send(ConnectEvent{connect_event::HostKeyQuestion{c.prompt}});
        ui().ticks(3);
        ASSERT_TRUE(form().host_key_prompt.has_value());
        ASSERT_NE(maybe(fmt::format("{}/dialog_header:{}", c.window, c.title)), nullptr);
        // A plain click without settling frames, because the next check is about the very frame in
        // which the answer was given.
        ASSERT_TRUE(click(c.button));
        EXPECT_FALSE(form().host_key_prompt.has_value()) << "removed in the frame of the answer";
        // Starts as the opposite of the expected value, so an answer that was never written fails.
        // For Accept it starts true and has to be read as false.
        bool answer = !c.refused;
        ASSERT_EQ(replies.recv_for(answer, 60s), RecvStatus::Value);
        EXPECT_EQ(answer, c.refused);
        ui().tick();
        EXPECT_EQ(probe_last_frame_prefix(c.window), 0u) << "not drawn any more";
        EXPECT_TRUE(app().connect_form.has_value()) << "the connection window stays";
        EXPECT_TRUE(form().connecting);
        // The form is still connecting after the answer, so it is dropped here for the next case
        // to open a fresh one.
        app().connect_form.reset();
    }
}

TEST_F(ConnectWindowTest, ConnectAndCloseInOneFrameStartsThenAbandons) {
    start();
    // Atomic because the connector may run on another thread while this one polls the flag.
    std::atomic<bool> called{false};
    set_remote_connector_for_tests(
        [&](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
            called = true;
            return std::unexpected(Error{"never seen", std::nullopt});
        });
    open();
    form().host = "h";
    // Connect and close arrive in the same call. The connect has to be started first, since it
    // takes its location from the form that closing removes.
    apply_connect_window_flags(app(), true, true, false);
    EXPECT_FALSE(app().connect_form.has_value());
    // The form is gone at once, but the connector may not have been called yet, so the test waits
    // for it. No frames run meanwhile, so the call cannot depend on the window still being drawn.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!called && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_TRUE(called) << "the connect was started before the form went";
}

}  // namespace
}  // namespace tf
