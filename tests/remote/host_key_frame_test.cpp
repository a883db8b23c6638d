// The host-key windows in the real UI step: a question stored in the connection form shows
// its window after the connection window; a button sends the answer to the waiting
// connect and removes the question; closing the form removes the window, and the waiting
// connect sees its reply channel closed.
#include <gtest/gtest.h>

#include "remote/connect_form.h"
#include "shell/shell_fixture.h"

namespace tf {
namespace {

class HostKeyFrame : public shell_test::ShellTest {
protected:
    // A form holding `prompt`, with the reply channel's receiving end kept by the test.
    Receiver<bool> ask(const HostKeyPrompt& prompt) {
        auto [tx, rx] = make_channel<bool>();
        app().connect_form = new_connect_form(PaneSide::Left);
        app().connect_form->host = "files.example";
        app().connect_form->host_key_reply = std::move(tx);
        app().connect_form->host_key_prompt = prompt;
        ui().ticks(3);
        return std::move(rx);
    }
};

TEST_F(HostKeyFrame, AnswersGoToTheWaitingConnectAndTheQuestionLeaves) {
    start();
    struct Case {
        HostKeyPrompt prompt;
        const char* button;
        bool refuses;
    };
    const HostKeyChanged changed{"ssh-ed25519", "SHA256:a", "SHA256:b"};
    const HostKeyNew fresh{"ssh-ed25519", "SHA256:c"};
    for (const Case& c :
         {Case{changed, "host_key_changed/button:Abort", true},
          Case{changed, "host_key_changed/button:Replace the key", false},
          Case{fresh, "host_key_new/button:Accept", false}, Case{fresh, "host_key_new/button:Reject", true}}) {
        SCOPED_TRACE(c.button);
        Receiver<bool> replies = ask(c.prompt);
        ASSERT_NE(maybe(c.button), nullptr);
        ASSERT_TRUE(click(c.button));
        ui().ticks(2);
        bool answer = !c.refuses;
        ASSERT_EQ(replies.try_recv(answer), RecvStatus::Value);
        EXPECT_EQ(answer, c.refuses);
        ASSERT_TRUE(app().connect_form.has_value());
        EXPECT_FALSE(app().connect_form->host_key_prompt.has_value());
        EXPECT_EQ(maybe(c.button), nullptr);
    }
}

TEST_F(HostKeyFrame, ClosingTheFormRemovesTheWindowAndClosesTheReplyChannel) {
    start();
    Receiver<bool> replies = ask(HostKeyNew{"ssh-ed25519", "SHA256:c"});
    EXPECT_NE(maybe("host_key_new/button:Accept"), nullptr);
    app().connect_form.reset();
    ui().ticks(2);
    EXPECT_EQ(maybe("host_key_new/button:Accept"), nullptr);
    bool answer = false;
    EXPECT_EQ(replies.try_recv(answer), RecvStatus::Closed);
}

}  // namespace
}  // namespace tf
