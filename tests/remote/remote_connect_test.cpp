// The one way to connect: work that connects on a worker keeps the connector of its start,
// and only the connection form's connect asks about host keys.
#include "remote/remote_connect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote/connect_form.h"
#include "remote/remote_jobs.h"
#include "support/language_guard.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

// What a stand-in connector saw: its calls and whether each came with a host-key callable.
struct Seen {
    std::atomic<int> calls{0};
    std::atomic<int> with_question{0};
};

// A stand-in that refuses with `text` and records what it was given.
RemoteConnector refusing(std::string text, std::shared_ptr<Seen> seen) {
    return [text = std::move(text), seen](const RemoteLocation&,
                                          const HostKeyCallback& ask) -> Result<std::unique_ptr<RemoteFs>> {
        ++seen->calls;
        if (ask) ++seen->with_question;
        return std::unexpected(Error{text, std::nullopt});
    };
}

// The text of the job's first item error; empty when the job sent none within the bound.
std::string first_item_error(zembops::JobHandle& h) {
    zembops::JobMessage m;
    while (h.messages.recv_for(m, 60s) == RecvStatus::Value)
        if (auto* e = std::get_if<zembops::msg::ItemError>(&m)) return e->error;
    return {};
}

// The text of the form connect's failure; empty when none came within the bound.
std::string failure_text(ConnectForm& form) {
    ConnectEvent e;
    if (!form.events || form.events->recv_for(e, 60s) != RecvStatus::Value) return {};
    auto* failed = std::get_if<connect_event::Failed>(&e);
    return failed ? failed->text : std::string();
}

std::optional<ConnectForm> filled_form() {
    std::optional<ConnectForm> form = new_connect_form(PaneSide::Left);
    form->host = "files.example";
    return form;
}

class RemoteConnect : public ::testing::Test {
protected:
    void TearDown() override { set_remote_connector_for_tests({}); }
    test::LanguageGuard english_{1};
};

TEST_F(RemoteConnect, StartedWorkKeepsTheConnectorOfItsStart) {
    RemoteLocation location;
    // Each case starts its work with "first" in place, puts "second" in right after, then
    // waits for the work's refusal.
    auto first = std::make_shared<Seen>();
    auto second = std::make_shared<Seen>();
    auto swap_then = [&](auto&& started) {
        set_remote_connector_for_tests(refusing("second", second));
        return started();
    };
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"deletion",
         [&] {
             zembops::JobHandle h = spawn_remote_delete_job(location, {{"/f", false}})();
             return swap_then([&] { return first_item_error(h); });
         }},
        {"upload",
         [&] {
             zembops::JobHandle h = spawn_upload_job(location, {"/nowhere/f"}, "/in")();
             return swap_then([&] { return first_item_error(h); });
         }},
        {"download",
         [&] {
             zembops::JobHandle h = spawn_download_job(location, {{"/f", "f", 1, false}}, "/nowhere", false)();
             return swap_then([&] { return first_item_error(h); });
         }},
        {"connection form",
         [&] {
             std::optional<ConnectForm> form = filled_form();
             validate_and_connect(form);
             return swap_then([&] { return failure_text(*form); });
         }},
    };
    for (const auto& [what, run] : cases) {
        SCOPED_TRACE(what);
        set_remote_connector_for_tests(refusing("first", first));
        const std::string text = run();
        EXPECT_NE(text.find("first"), std::string::npos) << text;
    }
    EXPECT_EQ(first->calls, 4);
    EXPECT_EQ(second->calls, 0);
}

TEST_F(RemoteConnect, OnlyTheConnectionFormAsksAboutHostKeys) {
    auto seen = std::make_shared<Seen>();
    set_remote_connector_for_tests(refusing("refused", seen));

    RemoteLocation location;
    EXPECT_FALSE(remote_connect_any(location));
    zembops::JobHandle h = spawn_remote_delete_job(location, {{"/f", false}})();
    EXPECT_EQ(first_item_error(h), "Could not connect: refused");
    EXPECT_EQ(seen->calls, 2);
    EXPECT_EQ(seen->with_question, 0);

    std::optional<ConnectForm> form = filled_form();
    validate_and_connect(form);
    EXPECT_EQ(failure_text(*form), "refused");
    EXPECT_EQ(seen->calls, 3);
    EXPECT_EQ(seen->with_question, 1);
}

}  // namespace
}  // namespace tf
