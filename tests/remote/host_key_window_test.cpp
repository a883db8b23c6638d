// The host-key windows headless: their texts in both languages, the order of their
// buttons, the answers of the buttons and of the header's cross, and the changed-key
// border in the colour of the configured theme.
#include <gtest/gtest.h>

#include <string>

#include "remote/host_key_window.h"
#include "support/language_guard.h"
#include "support/ui_driver.h"
#include "ui/palette.h"
#include "ui/ui_probe.h"

namespace tf {
namespace {

// The two fingerprints differ, so rows with their values exchanged would fail the text checks.
const HostKeyChanged kChanged{"ssh-ed25519", "SHA256:known", "SHA256:received"};
const HostKeyNew kNew{"ecdsa-sha2-nistp256", "SHA256:fresh"};

// Draws the window through a frame body and reads back what the probe recorded. The tests find
// items by path, such as "host_key_new/button:Accept", and `answers_` gathers what the window
// returns.
class HostKeyWindow : public ::testing::Test {
protected:
    // The lookups below depend on recorded frames, so recording is on before the first draw and
    // off again after each test.
    void SetUp() override { ui::probe_enable(true); }
    void TearDown() override { ui::probe_enable(false); }

    // Draws `prompt` until it is laid out; the answers of those frames are collected.
    void show(const HostKeyPrompt& prompt, bool configured_dark = true) {
        // Copied into members because the frame body runs again on later ticks, after show() has
        // returned; click() relies on that, and one test passes a temporary.
        prompt_ = prompt;
        dark_ = configured_dark;
        ui_.set_frame_body([this] {
            // The window returns an empty optional in a frame without an answer. A value is the
            // reply itself, and true means refuse.
            if (auto a = host_key_window(prompt_, "files.example", dark_)) answers_.push_back(*a);
        });
        ui_.ticks(3);
    }
    const ui::ProbeItem& item(const std::string& name) {
        const ui::ProbeItem* it = ui::probe_last_frame().find(name);
        if (!it) {
            // Static, so that the returned reference stays valid. The failure is not fatal: the
            // caller goes on with an empty item and the test still fails.
            static ui::ProbeItem none;
            ADD_FAILURE() << "no item " << name;
            return none;
        }
        return *it;
    }
    // The placeholder keeps an item without any text apart from one whose text is empty.
    std::string text(const std::string& name) { return item(name).text.value_or("<none>"); }
    // Clicks an item of the last frame (window points are display pixels at zoom 1).
    void click(const std::string& name) {
        // The position comes from the last drawn frame, so show() must have run before. It is read
        // before the tick that draws a new frame.
        const auto& it = item(name);
        ui_.click(it.center());
        ui_.tick();
    }

    test::UiDriver ui_;
    HostKeyPrompt prompt_ = kNew;
    bool dark_ = true;
    // One entry for each frame that gave an answer, so a repeated answer shows as a second entry.
    std::vector<bool> answers_;
};

TEST_F(HostKeyWindow, ChangedWindowTextsInBothLanguages) {
    struct Case {
        std::uint8_t lang;
        const char* title;
        const char* known;
        const char* received;
        const char* abort;
        const char* replace;
        const char* start;
    };
    for (const Case& c : {Case{1, "The host key has changed", "known", "received", "Abort", "Replace the key",
                               "The server presented a different key"},
                          Case{0, "La cle hote a change", "connue", "recue", "Interrompre", "Remplacer la cle",
                               "Le serveur presente une cle differente"}}) {
        SCOPED_TRACE(c.title);
        // Set before show(), because the window takes its texts while it is drawn. Here 1 is
        // English and 0 French.
        test::LanguageGuard lang(c.lang);
        show(kChanged);
        const std::string w = "host_key_changed/";
        EXPECT_NE(ui::probe_last_frame().find(w + "dialog_header:" + c.title), nullptr);
        // Only the beginning is compared; the new-key test compares its explanation in full.
        EXPECT_TRUE(text(w + "explanation").starts_with(c.start));
        EXPECT_EQ(text(w + "host_key_rows/type_label"), "type");
        EXPECT_EQ(text(w + "host_key_rows/type"), "ssh-ed25519");
        EXPECT_EQ(text(w + "host_key_rows/known_label"), c.known);
        EXPECT_EQ(text(w + "host_key_rows/known"), "SHA256:known");
        EXPECT_EQ(text(w + "host_key_rows/received_label"), c.received);
        EXPECT_EQ(text(w + "host_key_rows/received"), "SHA256:received");
        // The font is checked by name on the fingerprint of the known key.
        EXPECT_EQ(item(w + "host_key_rows/known").font, std::optional<std::string>("GeistMono-Medium"));
        // Both references point into the last frame, so no tick may come between these lines and
        // the comparisons.
        const auto& abort = item(w + "button:" + c.abort);
        const auto& replace = item(w + "button:" + c.replace);
        EXPECT_GT(abort.rect.x, replace.rect.x) << "the first button stands at the right";
        // The centres may differ by one pixel at most: the buttons share a row.
        EXPECT_NEAR(abort.center().y, replace.center().y, 1.0f);
    }
}

TEST_F(HostKeyWindow, NewWindowTextsInBothLanguages) {
    struct Case {
        std::uint8_t lang;
        const char* title;
        const char* explanation;
        const char* fingerprint;
        const char* remembered;
        const char* accept;
        const char* reject;
    };
    for (const Case& c :
         {Case{1, "New host key",
               "First connection to files.example. Verify this fingerprint with the server before "
               "accepting.",
               "fingerprint", "Will be remembered in the application's known_hosts.", "Accept", "Reject"},
          Case{0, "Nouvelle cle hote",
               "Premiere connexion a files.example. Verifie cette empreinte aupres du serveur avant "
               "d'accepter.",
               "empreinte", "Sera memorisee dans le known_hosts de l'application.", "Accepter", "Refuser"}}) {
        SCOPED_TRACE(c.title);
        test::LanguageGuard lang(c.lang);
        show(kNew);
        const std::string w = "host_key_new/";
        EXPECT_NE(ui::probe_last_frame().find(w + "dialog_header:" + c.title), nullptr);
        // Contains "files.example", the host that show() passes, so this also checks that the name
        // reaches the sentence.
        EXPECT_EQ(text(w + "explanation"), c.explanation);
        EXPECT_EQ(text(w + "host_key_rows/type_label"), "type");
        EXPECT_EQ(text(w + "host_key_rows/type"), "ecdsa-sha2-nistp256");
        EXPECT_EQ(text(w + "host_key_rows/fingerprint_label"), c.fingerprint);
        EXPECT_EQ(text(w + "host_key_rows/fingerprint"), "SHA256:fresh");
        EXPECT_EQ(text(w + "remembered"), c.remembered);
        const auto& accept = item(w + "button:" + c.accept);
        const auto& reject = item(w + "button:" + c.reject);
        // The accepting button is the right one here, whereas in the changed-key window that place
        // belongs to Abort.
        EXPECT_GT(accept.rect.x, reject.rect.x);
        // show() was called with its default, the dark theme, hence the palette for true.
        EXPECT_EQ(accept.color, ui::theme_palette(true)[ui::kSlotOnAccent]);
        EXPECT_EQ(item(w + "button:" + c.accept + "/icon:check").icon, std::optional<std::string>("check"));
        // The coloured border belongs to the changed-key window only.
        EXPECT_EQ(ui::probe_last_frame().find("host_key_changed/border"), nullptr);
    }
}

TEST_F(HostKeyWindow, ButtonsAndTheCrossAnswer) {
    // The item paths below contain English labels and titles, so the language has to be fixed.
    test::LanguageGuard lang(1);
    struct Case {
        HostKeyPrompt prompt;
        std::string item;
        // The expected answer: true for a refusal, so "Accept" and "Replace the key" give false.
        // The header's cross counts as a refusal in both windows.
        bool refuses;
    };
    const std::vector<Case> cases = {
        {kChanged, "host_key_changed/button:Abort", true},
        {kChanged, "host_key_changed/button:Replace the key", false},
        {kChanged, "host_key_changed/dialog_header:The host key has changed/close", true},
        {kNew, "host_key_new/button:Accept", false},
        {kNew, "host_key_new/button:Reject", true},
        {kNew, "host_key_new/dialog_header:New host key/close", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // All rows share one fixture; an answer left from the row before would break the check for
        // an empty list.
        answers_.clear();
        show(c.prompt);
        EXPECT_TRUE(answers_.empty()) << "no answer before a click";
        click(c.item);
        // Exactly one: the click must not be answered again by a further frame.
        ASSERT_EQ(answers_.size(), 1u);
        EXPECT_EQ(answers_[0], c.refuses);
    }
}

TEST_F(HostKeyWindow, ChangedBorderFollowsTheConfiguredThemeAndUnknownKeyShowsQuestionMark) {
    test::LanguageGuard lang(1);
    // Both themes in one test, so a border with a fixed colour would fail in one of them wherever
    // the two palettes differ.
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        // "?" is what host_key_prompt gives when the recorded key cannot be read a second time;
        // the window must show it as it is.
        show(HostKeyChanged{"ssh-rsa", "?", "SHA256:r"}, dark);
        EXPECT_EQ(item("host_key_changed/border").color, ui::theme_palette(dark)[ui::kSlotDanger]);
        EXPECT_EQ(text("host_key_changed/host_key_rows/known"), "?");
    }
}

}  // namespace
}  // namespace tf
