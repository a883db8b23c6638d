// The logic step's intake of a connect's events, fed by the test on the form's own
// channel (no worker): what each event does to the form, the new remote tab and the saved
// favorite; and the opening hooks, the sidebar's favorite and the host-key answer.
#include "app/actions/connect_actions.h"

#include <fmt/format.h>

#include "app/config_paths.h"
#include "remote/password_protect.h"
#include "remote/remote_connect.h"
#include "shell/shell_commands.h"
#include "support/interactions_support.h"
#include "support/language_guard.h"
#include "util/repaint.h"

namespace tf::itest {
namespace {

using namespace std::chrono_literals;

// The test stands in for the connect worker. It keeps the sending end of the event channel and the
// receiving end of the answer channel, while the form holds the two opposite ends.
// take_connect_event runs on the test's own thread, so the form can be checked right after each
// event.
class ConnectIntake : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        install_connect_hooks(app);
        fs::create_directories(server_);
        test::write_file(server_ / "on_server.txt", "x");
    }
    void TearDown() override {
        // The connector set by the hooks test captures that test's locals by reference, and they
        // are gone by now. The empty function put back here keeps a later connect from calling it.
        set_remote_connector_for_tests({});
        InteractionTest::TearDown();
    }
    // A form for `side` whose connect is the test: events go in through `events_`, the
    // answers to host-key questions come out of `replies_`.
    ConnectForm& connecting_form(PaneSide side) {
        app.connect_form = new_connect_form(side);
        ConnectForm& f = *app.connect_form;
        f.protocol = RemoteProtocol::Ftp;
        f.host = "h.example";
        f.port = "2121";
        f.username = "bob";
        f.password = "s3cret-pw";
        f.root_path = "/srv";
        f.connecting = true;
        // Two channels in opposite directions: events go to the form, and yes-or-no answers to
        // host-key questions go back. Losing the far end is a signal too: the form reads a closed
        // event channel as a failed connect, and the worker reads a closed answer channel as a
        // refusal.
        auto [tx, rx] = make_channel<ConnectEvent>();
        auto [rtx, rrx] = make_channel<bool>();
        events_ = std::move(tx);
        f.events = std::move(rx);
        f.host_key_reply = std::move(rtx);
        replies_ = std::move(rrx);
        return f;
    }
    // What a worker sends after a successful connect, with a local folder as the backend. The
    // location's root is "/" while the form's is "/srv", so a saved favorite with "/srv" shows
    // that its folder comes from the form and not from this event.
    connect_event::Connected connected() {
        connect_event::Connected c;
        c.location = RemoteLocation{"h.example", "bob", "s3cret-pw", "/", 2121, false, RemoteProtocol::Ftp};
        c.virtual_root = remote_virtual_root(c.location);
        c.backend = std::make_unique<test::FolderRemoteFs>(server_);
        return c;
    }
    // Runs the intake until the connect ended (false when it still ran after a generous bound).
    bool settle() {
        const auto end = std::chrono::steady_clock::now() + 60s;
        // The loop ends in two ways: a success removes the form, a failure keeps it but drops its
        // event channel. A true result therefore says just that the connect ended, and the caller
        // must look at the form to know how.
        while (app.connect_form && app.connect_form->events) {
            take_connect_event(app);
            if (std::chrono::steady_clock::now() > end) return false;
            if (app.connect_form && app.connect_form->events) std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    fs::path server_ = root_ / "server";
    Sender<ConnectEvent> events_;
    Receiver<bool> replies_;
};

TEST_F(ConnectIntake, NothingWaitingAsksForAnotherFrame) {
    connecting_form(PaneSide::Left);
    const auto before = repaint_request_count();
    take_connect_event(app);
    take_connect_event(app);
    // An empty channel is not a closed one, so the connect goes on and each poll asks for a frame
    // in which to poll again. The bound is a lower one because other code may ask for repaints as
    // well.
    EXPECT_GE(repaint_request_count(), before + 2);
    ASSERT_TRUE(app.connect_form.has_value());
    EXPECT_TRUE(app.connect_form->connecting);
    EXPECT_TRUE(app.connect_form->events.has_value());
    EXPECT_FALSE(app.connect_form->error.has_value());
}

TEST_F(ConnectIntake, AttemptEndsWithItsErrorText) {
    // `end` is the last thing the worker's side does. Assigning an empty Sender drops the sending
    // end, as when a worker goes away without a result, and the intake must then word the error
    // itself in the language of the case (1 English, 0 French). A Failed event brings its own
    // text, kept as it came.
    struct Case {
        const char* name;
        std::uint8_t language;
        std::function<void(Sender<ConnectEvent>&)> end;
        std::string error;
    };
    const Case cases[] = {
        {"closed channel", 1, [](Sender<ConnectEvent>& s) { s = Sender<ConnectEvent>(); },
         "Internal connection error."},
        {"closed channel, French", 0, [](Sender<ConnectEvent>& s) { s = Sender<ConnectEvent>(); },
         "Erreur interne de connexion."},
        {"failure, its text unchanged", 0,
         [](Sender<ConnectEvent>& s) { s.send(ConnectEvent{connect_event::Failed{"530 Login incorrect."}}); },
         "530 Login incorrect."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LanguageGuard lang(c.language);
        ConnectForm& f = connecting_form(PaneSide::Left);
        // An unanswered prompt is left open so that the checks below can show that the ending
        // clears it along with both channels.
        f.host_key_prompt = HostKeyPrompt{HostKeyNew{"ssh-ed25519", "SHA256:x"}};
        c.end(events_);
        take_connect_event(app);
        ASSERT_TRUE(app.connect_form.has_value());
        EXPECT_EQ(f.error, c.error);
        EXPECT_FALSE(f.connecting);
        EXPECT_FALSE(f.events.has_value());
        EXPECT_FALSE(f.host_key_prompt.has_value());
        EXPECT_FALSE(f.host_key_reply.has_value());
        bool answer = false;
        EXPECT_EQ(replies_.recv_for(answer, 60s), RecvStatus::Closed);  // a waiting worker is refused
        EXPECT_EQ(f.host, "h.example");                                 // the fields stay for another try
        EXPECT_EQ(app.pane(PaneSide::Left).tabs.size(), 1u);
    }
}

TEST_F(ConnectIntake, HostKeyQuestionReplacesThePromptAndTheAnswerGoesBack) {
    ConnectForm& f = connecting_form(PaneSide::Left);
    f.host_key_prompt = HostKeyPrompt{HostKeyNew{"ssh-rsa", "SHA256:old"}};
    events_.send(ConnectEvent{connect_event::HostKeyQuestion{HostKeyChanged{"ssh-ed25519", "SHA256:a", "SHA256:b"}}});
    take_connect_event(app);
    ASSERT_TRUE(f.host_key_prompt.has_value());
    // std::get throws when the variant still holds the old HostKeyNew, so this line also checks
    // that the kind of prompt changed.
    EXPECT_EQ(std::get<HostKeyChanged>(*f.host_key_prompt).received_fingerprint, "SHA256:b");
    EXPECT_TRUE(f.connecting);
    EXPECT_TRUE(f.events.has_value());
    EXPECT_TRUE(f.host_key_reply.has_value());

    answer_host_key(app, false);
    EXPECT_FALSE(f.host_key_prompt.has_value());
    bool refused = true;
    ASSERT_EQ(replies_.recv_for(refused, 60s), RecvStatus::Value);
    EXPECT_FALSE(refused);
    // A worker that has gone: the answer is dropped quietly.
    replies_ = Receiver<bool>();
    // The first answer cleared the prompt, so another is put up. With the receiving end gone the
    // answer cannot be delivered, yet the prompt must still close.
    f.host_key_prompt = HostKeyPrompt{HostKeyNew{"ssh-rsa", "SHA256:z"}};
    answer_host_key(app, true);
    EXPECT_FALSE(f.host_key_prompt.has_value());
}

TEST_F(ConnectIntake, ConnectedOpensTheTabOnTheFormsSideAndSavesTheFavorite) {
    connecting_form(PaneSide::Right);
    app.active_side = PaneSide::Left;  // the other pane became active meanwhile
    app.connect_form->host_key_prompt = HostKeyPrompt{HostKeyNew{"ssh-rsa", "SHA256:x"}};
    // A favorite for another server takes index 0, so the new one must be appended at index 1
    // without replacing it.
    app.config.remote_favorites.push_back(RemoteFavorite{"x@y", RemoteProtocol::Sftp, "y", 22, "x", "/", false, {}});
    events_.send(ConnectEvent{connected()});
    take_connect_event(app);

    EXPECT_FALSE(app.connect_form.has_value());
    EXPECT_EQ(app.active_side, PaneSide::Right);
    Pane& right = app.pane(PaneSide::Right);
    ASSERT_EQ(right.tabs.size(), 2u);
    EXPECT_EQ(right.active, 1u);
    EXPECT_EQ(app.pane(PaneSide::Left).tabs.size(), 1u);
    Tab& t = right.tabs[1];
    ASSERT_TRUE(t.remote.has_value());
    // The tab's path is a virtual one made of protocol, host and port: Ftp, h.example and 2121
    // give the folders ftp and h.example_2121.
    EXPECT_EQ(path_utf8(t.path), "\\REMOTE\\ftp\\h.example_2121");
    ASSERT_TRUE(test::wait_remote_listing(t));
    EXPECT_EQ(row_of(t, "on_server.txt") < t.entries.size(), true);

    ASSERT_EQ(app.config.remote_favorites.size(), 2u);
    const RemoteFavorite& fav = app.config.remote_favorites[1];
    EXPECT_EQ(fav.label, "bob@h.example");
    EXPECT_EQ(fav.port, 2121);
    EXPECT_EQ(fav.root_path, "/srv");
    ASSERT_TRUE(fav.password_protected.has_value());
    EXPECT_EQ(unprotect_password(*fav.password_protected), "s3cret-pw");
    // Saved at once, and never in clear.
    const std::string saved = test::read_file(config_file_path());
    EXPECT_NE(saved.find("bob@h.example"), std::string::npos);
    EXPECT_NE(saved.find(*fav.password_protected), std::string::npos);
    EXPECT_EQ(saved.find("s3cret-pw"), std::string::npos);
}

TEST_F(ConnectIntake, ConnectedWithoutSavingLeavesTheFavoritesAlone) {
    // A new form saves its favorite unless told otherwise, as the test above relies on, so the
    // flag is cleared here.
    connecting_form(PaneSide::Left).save_as_favorite = false;
    events_.send(ConnectEvent{connected()});
    take_connect_event(app);
    EXPECT_FALSE(app.connect_form.has_value());
    EXPECT_TRUE(app.config.remote_favorites.empty());
    EXPECT_EQ(app.pane(PaneSide::Left).tabs.size(), 2u);
}

TEST_F(ConnectIntake, OneEventPerFrame) {
    connecting_form(PaneSide::Left);
    events_.send(ConnectEvent{connect_event::HostKeyQuestion{HostKeyNew{"ssh-rsa", "SHA256:1"}}});
    events_.send(ConnectEvent{connect_event::Failed{"later"}});
    // Both events are already waiting. This call must take the question alone and leave Failed in
    // the channel for the next one.
    take_connect_event(app);
    ASSERT_TRUE(app.connect_form.has_value());
    EXPECT_TRUE(app.connect_form->host_key_prompt.has_value());
    EXPECT_FALSE(app.connect_form->error.has_value());
    take_connect_event(app);
    EXPECT_EQ(app.connect_form->error, "later");
}

TEST_F(ConnectIntake, ANewFormDropsTheRunningConnectsResult) {
    connecting_form(PaneSide::Left);
    // The reset replaces the form and drops the receiving end of the channel with it, which is why
    // the send below returns false.
    reset_connect_form(app);  // Ctrl+N
    ASSERT_TRUE(app.connect_form.has_value());
    EXPECT_FALSE(app.connect_form->events.has_value());
    EXPECT_TRUE(app.connect_form->host.empty());
    // The old worker's result has nowhere to go.
    EXPECT_FALSE(events_.send(ConnectEvent{connected()}));
    take_connect_event(app);
    EXPECT_EQ(app.pane(PaneSide::Left).tabs.size(), 1u);
    EXPECT_TRUE(app.connect_form.has_value());
}

TEST_F(ConnectIntake, HooksOpenAFreshFormAndConnectAFavorite) {
    app.active_side = PaneSide::Right;
    app.pane_views.hooks.new_connect_form(app, PaneSide::Left);
    ASSERT_TRUE(app.connect_form.has_value());
    EXPECT_EQ(app.connect_form->side, PaneSide::Left);

    std::optional<RemoteLocation> seen;
    // The connector takes the place of the network and records the location it was asked for. It
    // writes `seen` by reference, so `seen` is read only after settle() has reported the end of
    // the connect.
    set_remote_connector_for_tests(
        [&](const RemoteLocation& l, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
            seen = l;
            return std::make_unique<test::FolderRemoteFs>(server_);
        });
    app.config.remote_favorites.push_back(
        RemoteFavorite{"bob@h", RemoteProtocol::WebDav, "h", 8080, "bob", "", true, protect_password("pw")});
    app.pane_views.hooks.connect_remote_favorite(app, 5);  // past the list: nothing
    // Index 5 must leave the form from the first hook in place; a connect would have moved it to
    // the active right side.
    EXPECT_EQ(app.connect_form->side, PaneSide::Left);
    app.pane_views.hooks.connect_remote_favorite(app, 0);
    ASSERT_TRUE(app.connect_form.has_value());
    EXPECT_EQ(app.connect_form->side, PaneSide::Right);  // the active side
    EXPECT_TRUE(app.connect_form->connecting);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(app.connect_form.has_value());
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->password, "pw");
    EXPECT_EQ(seen->root_path, "/");  // the empty folder connects at the root
    EXPECT_TRUE(seen->insecure_http);
    ASSERT_EQ(app.pane(PaneSide::Right).tabs.size(), 2u);
    // The favorite is saved again in place, its folder still empty.
    ASSERT_EQ(app.config.remote_favorites.size(), 1u);
    EXPECT_EQ(app.config.remote_favorites[0].root_path, "");
    EXPECT_EQ(unprotect_password(*app.config.remote_favorites[0].password_protected), "pw");
}

}  // namespace
}  // namespace tf::itest
