// The connection form without a window: its checks and the location a connect gets, the
// worker's messages and the host-key conversation (through a stand-in connect), and the
// favorites a connect leaves.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <chrono>
#include <filesystem>
#include <functional>

#include "remote/connect_form.h"
#include "remote/remote_connect.h"
#include "support/language_guard.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (bounded: "does not hang") for the next event of the form's connect.
std::optional<ConnectEvent> next_event(ConnectForm& form) {
    // Nothing is returned in three cases: no connect was started, no event came within the 60
    // seconds, or the channel closed without one. Callers that care about the difference read the
    // channel themselves.
    ConnectEvent e;
    if (!form.events || form.events->recv_for(e, 60s) != RecvStatus::Value) return std::nullopt;
    return e;
}

// The stand-in connect refuses with the location it was given, as text.
class ConnectFormTest : public ::testing::Test {
protected:
    // The refusal carries the location back through the worker's normal failure event, so the
    // tests can read what the connect was given without a server or shared variables.
    void SetUp() override {
        set_remote_connector_for_tests(
            [](const RemoteLocation& l, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
                return std::unexpected(Error{
                    fmt::format("{}|{}|{}|{}|{}", l.host, l.port, l.root_path, l.username, l.password), std::nullopt});
            });
    }
    void TearDown() override { set_remote_connector_for_tests({}); }
    // As a member it exists before SetUp and until the fixture is gone, so the worker's and the
    // form's messages are in English for the whole test.
    test::LanguageGuard english_{1};
};

// Both save options start switched on, which the favorites tests below rely on. The two channel
// ends are absent until a connect starts.
TEST_F(ConnectFormTest, FreshFormHasTheDefaults) {
    const ConnectForm f = new_connect_form(PaneSide::Right);
    EXPECT_EQ(f.side, PaneSide::Right);
    EXPECT_EQ(f.protocol, RemoteProtocol::Sftp);
    EXPECT_EQ(f.port, "22");
    EXPECT_EQ(f.root_path, "/");
    EXPECT_TRUE(f.save_as_favorite);
    EXPECT_TRUE(f.save_password);
    EXPECT_FALSE(f.connecting);
    EXPECT_FALSE(f.insecure_http);
    EXPECT_FALSE(f.events.has_value());
    EXPECT_FALSE(f.host_key_reply.has_value());
    EXPECT_TRUE(f.host.empty() && f.username.empty() && f.password.empty() && !f.error);
}

TEST_F(ConnectFormTest, ValidationTable) {
    struct Case {
        const char* name;
        std::string host, port, root;
        std::optional<std::string> error;  // the refusal, or nothing when a connect starts
        std::string location;              // host|port|root the connect sees
    };
    // The port accepts 0 to 65535 with blanks around it and a leading plus: "  21 " reaches the
    // connect as 21, while 65536 is refused. An empty root, or one of blanks, becomes "/".
    const Case cases[] = {
        {"plus sign", "h", "+22", "/", std::nullopt, "h|22|/"},
        {"blanks around the port", "h", "  21 ", "/", std::nullopt, "h|21|/"},
        {"port zero", "h", "0", "/", std::nullopt, "h|0|/"},
        {"highest port", "h", "65535", "/", std::nullopt, "h|65535|/"},
        {"negative", "h", "-1", "/", "Invalid port.", ""},
        {"too large", "h", "65536", "/", "Invalid port.", ""},
        {"huge", "h", "99999999999999999999", "/", "Invalid port.", ""},
        {"inner blank", "h", "2 2", "/", "Invalid port.", ""},
        {"empty port", "h", "", "/", "Invalid port.", ""},
        {"plus alone", "h", "+", "/", "Invalid port.", ""},
        {"hex", "h", "0x16", "/", "Invalid port.", ""},
        {"empty host", "", "22", "/", "Host is required.", ""},
        {"host of blanks", "  \t ", "22", "/", "Host is required.", ""},
        {"host checked before port", " ", "bad", "/", "Host is required.", ""},
        {"trimmed host", "  example.org ", "22", "/", std::nullopt, "example.org|22|/"},
        {"empty root", "h", "22", "", std::nullopt, "h|22|/"},
        {"root of blanks", "h", "22", "   ", std::nullopt, "h|22|/"},
        {"trimmed root", "h", "22", " /srv/x ", std::nullopt, "h|22|/srv/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The form is held in an optional because the dialog may be closed, and the call under
        // test takes it in that form.
        std::optional<ConnectForm> form = new_connect_form(PaneSide::Left);
        form->host = c.host;
        form->port = c.port;
        form->root_path = c.root;
        // Blanks can be part of a user name or a password, so these two carry some on purpose to
        // show that trimming stops at host, port and root.
        form->username = " u ";
        form->password = " p ";
        // A message left over from an earlier attempt must be replaced by a refusal and cleared by
        // a start.
        form->error = "old";
        validate_and_connect(form);
        if (c.error) {
            EXPECT_EQ(form->error, c.error);
            EXPECT_FALSE(form->connecting);
            // A refused form must not have started a worker. The absence of both channel ends
            // shows that nothing is running.
            EXPECT_FALSE(form->events.has_value());
            EXPECT_FALSE(form->host_key_reply.has_value());
            continue;
        }
        EXPECT_FALSE(form->error.has_value());
        EXPECT_TRUE(form->connecting);
        // The sender for the host-key answer is there from the start, before any question, since
        // the worker can ask at any moment.
        EXPECT_TRUE(form->host_key_reply.has_value());
        auto e = next_event(*form);
        ASSERT_TRUE(e.has_value());
        auto* failed = std::get_if<connect_event::Failed>(&*e);
        ASSERT_NE(failed, nullptr);
        // User name and password go unchanged; the texts of the form stay as typed.
        EXPECT_EQ(failed->text, c.location + "| u | p ");
        // Trimming applies to the location alone. With "  example.org " the connect gets
        // example.org, while the field keeps its blanks for the user.
        EXPECT_EQ(form->host, c.host);
        EXPECT_EQ(form->root_path, c.root);
        // The worker sent its one result and ended: the channel closes.
        ConnectEvent rest;
        // Closed differs from a timeout: it shows that the worker let go of its end and did not
        // stay behind after its result.
        EXPECT_EQ(form->events->recv_for(rest, 60s), RecvStatus::Closed);
    }
}

TEST_F(ConnectFormTest, FrenchRefusals) {
    // This guard lies inside the fixture's English one and ends with the test body, before the
    // fixture is torn down.
    test::LanguageGuard french(0);
    std::optional<ConnectForm> form = new_connect_form(PaneSide::Left);
    // A fresh form has an empty host but a valid port, so the host is the first thing refused.
    validate_and_connect(form);
    EXPECT_EQ(form->error, "L'hote est requis.");
    form->host = "h";
    // Now that the host is filled in, the port alone can be the reason.
    form->port = "x";
    validate_and_connect(form);
    EXPECT_EQ(form->error, "Port invalide.");
    std::optional<ConnectForm> none;
    validate_and_connect(none);  // no form: nothing
    EXPECT_FALSE(none.has_value());
}

TEST_F(ConnectFormTest, ConnectedCarriesTheBackendAndTheVirtualRoot) {
    // Each operation succeeds and does nothing. The test needs an object that can be handed over,
    // not one that works.
    struct Null : RemoteFs {
        Result<std::vector<RemoteEntry>> list_dir(const std::string&) override { return std::vector<RemoteEntry>{}; }
        Result<void> create_dir(const std::string&) override { return {}; }
        Result<void> remove_file(const std::string&) override { return {}; }
        Result<void> remove_dir(const std::string&) override { return {}; }
        Result<void> rename(const std::string&, const std::string&) override { return {}; }
        TransferOutcome download_into(const std::string&, const DownloadSink&, const std::shared_ptr<ProgressCounter>&,
                                      const SharedJobControl&) override {
            return {};
        }
        TransferOutcome upload(const fs::path&, const std::string&, const std::shared_ptr<ProgressCounter>&,
                               const SharedJobControl&) override {
            return {};
        }
        Result<void> remove_tree(const std::string&, bool) override { return {}; }
    };
    // This replaces the refusing connector from SetUp for the rest of the test, and TearDown
    // clears it as well.
    set_remote_connector_for_tests(
        [](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
            return std::make_unique<Null>();
        });
    std::optional<ConnectForm> form = new_connect_form(PaneSide::Left);
    form->protocol = RemoteProtocol::WebDav;
    form->host = " dav.example ";
    form->port = "8443";
    validate_and_connect(form);
    auto e = next_event(*form);
    ASSERT_TRUE(e.has_value());
    auto* c = std::get_if<connect_event::Connected>(&*e);
    ASSERT_NE(c, nullptr);
    // The backend travels inside the event, so the receiver of the event becomes its owner.
    EXPECT_NE(c->backend, nullptr);
    EXPECT_EQ(c->location.host, "dav.example");
    EXPECT_EQ(c->location.protocol, RemoteProtocol::WebDav);
    // The root must come from the trimmed location. Derived from the typed host, it would contain
    // the blanks around dav.example.
    EXPECT_EQ(c->virtual_root, remote_virtual_root(c->location));
    // Protocol, host and port together form the path, so two servers on one host but with
    // different ports get different roots.
    EXPECT_EQ(path_utf8(c->virtual_root), "\\REMOTE\\webdav\\dav.example_8443");
}

// The stand-in asks about a key through the callable and reports what it was told.
void install_asking_connector() {
    // The call to ask runs on the worker's thread and holds it until an answer comes. True means
    // refused, the opposite of what one might expect from a question, and the error text shows
    // which of the two came back.
    set_remote_connector_for_tests(
        [](const RemoteLocation&, const HostKeyCallback& ask) -> Result<std::unique_ptr<RemoteFs>> {
            const bool refused = ask(HostKeyPrompt{HostKeyNew{"ssh-ed25519", "SHA256:abc"}});
            return std::unexpected(Error{refused ? "refused" : "accepted", std::nullopt});
        });
}

TEST_F(ConnectFormTest, HostKeyQuestionWaitsForTheAnswer) {
    install_asking_connector();
    // Both answers are tried, so a callback with a fixed result, or one with the meaning reversed,
    // fails in one of the rounds.
    for (const bool refuse : {false, true}) {
        std::optional<ConnectForm> form = new_connect_form(PaneSide::Left);
        form->host = "h";
        validate_and_connect(form);
        // The question must be the first event. The worker cannot send its result yet, because it
        // still waits for the reply.
        auto q = next_event(*form);
        ASSERT_TRUE(q.has_value());
        auto* question = std::get_if<connect_event::HostKeyQuestion>(&*q);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(std::get<HostKeyNew>(question->prompt).fingerprint, "SHA256:abc");
        // The value sent is the refusal itself: false accepts the key, true turns it down.
        ASSERT_TRUE(form->host_key_reply->send(refuse));
        auto r = next_event(*form);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(std::get<connect_event::Failed>(*r).text, refuse ? "refused" : "accepted");
    }
}

TEST_F(ConnectFormTest, DroppedReplySenderRefusesTheKey) {
    install_asking_connector();
    std::optional<ConnectForm> form = new_connect_form(PaneSide::Left);
    form->host = "h";
    validate_and_connect(form);
    auto q = next_event(*form);
    ASSERT_TRUE(q.has_value());
    ASSERT_TRUE(std::holds_alternative<connect_event::HostKeyQuestion>(*q));
    // Closing the form without an answer comes down to this. The waiting worker finds its reply
    // channel closed, and that must count as a refusal, never as consent.
    form->host_key_reply.reset();
    auto r = next_event(*form);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::get<connect_event::Failed>(*r).text, "refused");
}

TEST_F(ConnectFormTest, CallbackRefusesWhenTheGuiStoppedListening) {
    auto [events_tx, events_rx] = make_channel<ConnectEvent>();
    // The reply sender stays alive until the end of the test and sends nothing. A callback that
    // waited for an answer in spite of the missing listener would therefore hang here.
    auto [reply_tx, reply_rx] = make_channel<bool>();
    HostKeyCallback ask = host_key_prompt_callback(events_tx, std::move(reply_rx));
    { auto gone = std::move(events_rx); }
    // The question cannot be delivered because the receiving end was destroyed just above. A
    // changed key must then be refused without anybody having seen it.
    EXPECT_TRUE(ask(HostKeyPrompt{HostKeyChanged{"ssh-rsa", "?", "SHA256:x"}}));
}

TEST_F(ConnectFormTest, WorkerThatEndsWithoutAnEventClosesTheChannel) {
    // The connector throws where it should return a result, so the worker ends without sending
    // either outcome.
    set_remote_connector_for_tests(
        [](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
            throw std::runtime_error("worker fault");
        });
    std::optional<ConnectForm> form = new_connect_form(PaneSide::Left);
    form->host = "h";
    validate_and_connect(form);
    ConnectEvent e;
    // The channel is read directly here, as next_event would return the same empty value for a
    // timeout. Closed is what tells the form that no event will follow.
    EXPECT_EQ(form->events->recv_for(e, 60s), RecvStatus::Closed);
}

// ------------------------------------------------------------------ favorites

std::optional<std::string> fake_seal(std::string_view p) { return "sealed:" + std::string(p); }

// Root "/", saving of the password and encrypted HTTP come from the defaults of a new form. The
// expected favorites depend on them wherever a case changes nothing.
ConnectForm typed(RemoteProtocol protocol, std::string host, std::string port, std::string user) {
    ConnectForm f = new_connect_form(PaneSide::Left);
    f.protocol = protocol;
    f.host = std::move(host);
    f.port = std::move(port);
    f.username = std::move(user);
    f.password = "pw";
    return f;
}

// A favorite keeps what was typed, unlike the location of a connect: the host " h " keeps its
// blanks and gives the label "bob@ h ". The port is a number, though, so " +2121 " is stored as
// 2121.
TEST(RemoteFavorites, FromTheFormAsTyped) {
    using Change = std::function<void(ConnectForm&)>;
    struct Case {
        const char* name;
        RemoteProtocol protocol;
        std::string host, port, user;
        Change change;
        RemoteFavorite want;
    };
    const Change none = [](ConnectForm&) {};
    // A port that cannot be read does not stop the favorite. It falls back to the usual one of the
    // protocol: 21 for FTP, 22 for SFTP and 443 for WebDAV, the last even with plain HTTP. The
    // text "70000" counts as unreadable, being above 65535.
    const std::vector<Case> cases = {
        {"texts as typed", RemoteProtocol::Ftp, " h ", " +2121 ", "bob", [](ConnectForm& f) { f.root_path = ""; },
         RemoteFavorite{"bob@ h ", RemoteProtocol::Ftp, " h ", 2121, "bob", "", false, "sealed:pw"}},
        {"empty user", RemoteProtocol::Sftp, "host", "22", "", none,
         RemoteFavorite{"@host", RemoteProtocol::Sftp, "host", 22, "", "/", false, "sealed:pw"}},
        {"unreadable port, FTP", RemoteProtocol::Ftp, "h", "x", "u", none,
         RemoteFavorite{"u@h", RemoteProtocol::Ftp, "h", 21, "u", "/", false, "sealed:pw"}},
        {"unreadable port, SFTP", RemoteProtocol::Sftp, "h", "", "u", none,
         RemoteFavorite{"u@h", RemoteProtocol::Sftp, "h", 22, "u", "/", false, "sealed:pw"}},
        {"unreadable port, WebDAV, plain HTTP", RemoteProtocol::WebDav, "h", "70000", "u",
         [](ConnectForm& f) { f.insecure_http = true; },
         RemoteFavorite{"u@h", RemoteProtocol::WebDav, "h", 443, "u", "/", true, "sealed:pw"}},
        {"password not to be saved", RemoteProtocol::Ftp, "h", "21", "u",
         [](ConnectForm& f) { f.save_password = false; },
         RemoteFavorite{"u@h", RemoteProtocol::Ftp, "h", 21, "u", "/", false, std::nullopt}},
        {"empty password", RemoteProtocol::Ftp, "h", "21", "u", [](ConnectForm& f) { f.password.clear(); },
         RemoteFavorite{"u@h", RemoteProtocol::Ftp, "h", 21, "u", "/", false, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectForm form = typed(c.protocol, c.host, c.port, c.user);
        c.change(form);
        // The sealing function is passed in, so the expected text "sealed:pw" is the same on each
        // platform. It also shows that the plain password is not what gets stored.
        EXPECT_EQ(favorite_from_form(form, fake_seal), c.want);
    }
    // A sealing that fails keeps no password.
    EXPECT_EQ(favorite_from_form(typed(RemoteProtocol::Ftp, "h", "21", "u"),
                                 [](std::string_view) { return std::optional<std::string>{}; })
                  .password_protected,
              std::nullopt);
}

// Protocol, host, port and user together identify a server. Label, folder, the HTTP choice and the
// password do not, and are overwritten when the server is stored again.
TEST(RemoteFavorites, StoreReplacesTheSameServerInPlaceAndAppendsOthers) {
    const RemoteFavorite first{"a@h", RemoteProtocol::Ftp, "h", 21, "a", "/one", false, "s1"};
    const RemoteFavorite other{"b@x", RemoteProtocol::Sftp, "x", 22, "b", "/", false, std::nullopt};
    struct Case {
        const char* name;
        RemoteFavorite added;
        bool replaces;
    };
    // Each later case differs from the first entry in one part of that identity. Letter case
    // counts as a difference too: "H" is not "h", and the user "A" is not "a".
    const Case cases[] = {
        {"same host, port, user and protocol",
         RemoteFavorite{"new label", RemoteProtocol::Ftp, "h", 21, "a", "/two", true, std::nullopt}, true},
        {"another port", RemoteFavorite{"a@h", RemoteProtocol::Ftp, "h", 2121, "a", "/", false, std::nullopt}, false},
        {"another protocol", RemoteFavorite{"a@h", RemoteProtocol::WebDav, "h", 21, "a", "/", false, std::nullopt},
         false},
        {"host in another case", RemoteFavorite{"a@H", RemoteProtocol::Ftp, "H", 21, "a", "/", false, std::nullopt},
         false},
        {"another user", RemoteFavorite{"A@h", RemoteProtocol::Ftp, "h", 21, "A", "/", false, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh list, so an entry added by one cannot be matched by the
        // next.
        std::vector<RemoteFavorite> list{first, other};
        store_remote_favorite(list, c.added);
        if (c.replaces) {
            ASSERT_EQ(list.size(), 2u);
            // The new entry has no password, so the old "s1" must be gone. Replacing takes the
            // whole record and does not merge the two.
            EXPECT_EQ(list[0], c.added);  // in place, label, folder and password included
            EXPECT_EQ(list[1], other);
        } else {
            ASSERT_EQ(list.size(), 3u);
            EXPECT_EQ(list[0], first);
            // A new server goes to the end, so the entries already there keep their positions.
            EXPECT_EQ(list[2], c.added);
        }
    }
}

}  // namespace
}  // namespace tf
