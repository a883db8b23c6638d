// How queued window events are shared out over frames: a second event of one key waits for
// the next frame, and a character after a key that types nothing waits too, so nothing is
// lost and the order holds.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include "ui/key_events.h"

namespace tf {
namespace {

// "B+" press of Backspace, "B-" release, "B*" repeat; "D" Down, "S" left Shift,
// "A" the A key, "A^" A with Ctrl; a lone lower-case letter is a typed character; "M" a
// mouse button's press or release.
PendingInput parse(const std::string& tok) {
    PendingInput in;
    if (tok == "M") {
        in.is_button = true;
        return in;
    }
    if (tok.size() == 1 && tok[0] >= 'a' && tok[0] <= 'z') {
        in.is_char = true;
        in.ch = static_cast<char32_t>(tok[0]);
        return in;
    }
    const char k = tok[0];
    in.key.key = k == 'B'   ? GLFW_KEY_BACKSPACE
                 : k == 'D' ? GLFW_KEY_DOWN
                 : k == 'S' ? GLFW_KEY_LEFT_SHIFT
                 : k == 'U' ? GLFW_KEY_UNKNOWN
                            : GLFW_KEY_A;
    const char a = tok.size() > 1 ? tok[1] : '+';
    in.key.action = a == '-' ? KeyAction::Release : a == '*' ? KeyAction::Repeat : KeyAction::Press;
    if (a == '^') in.key.mods = kModCtrl;
    return in;
}

std::string show(const FrameKeyEvents& f) {
    std::string out;
    for (const KeyEvent& ev : f.keys) {
        out += ev.key == GLFW_KEY_BACKSPACE    ? "B"
               : ev.key == GLFW_KEY_DOWN       ? "D"
               : ev.key == GLFW_KEY_LEFT_SHIFT ? "S"
               : ev.key == GLFW_KEY_UNKNOWN    ? "U"
                                               : "A";
        out += ev.action == KeyAction::Release ? "-" : ev.action == KeyAction::Repeat ? "*" : ev.mods ? "^" : "+";
        out += ' ';
    }
    for (const char32_t c : f.chars) out += static_cast<char>(c);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(KeyQueue, EventsAreSharedOutOverFramesInOrder) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> frames;
    };
    const std::vector<Case> cases = {
        // A tap inside one poll: the press in one frame, the release in the next.
        {{"B+", "B-"}, {"B+", "B-"}},
        // Three taps: each event of the key gets a frame of its own (a release and the
        // next press in one frame would leave the key held, and the press unseen).
        {{"B+", "B-", "B+", "B-", "B+", "B-"}, {"B+", "B-", "B+", "B-", "B+", "B-"}},
        // A second pressed key waits for the next frame, so the presses act in the
        // order they were made; releases share frames with other keys.
        {{"D+", "B+", "D-", "B-"}, {"D+", "B+ D-", "B-"}},
        {{"D+", "D-", "B+", "B-"}, {"D+", "D- B+", "B-"}},
        {{"A+", "a", "D+", "A-", "D-"}, {"A+ a", "D+ A-", "D-"}},
        // Modifiers go with the key they modify.
        {{"S+", "D+", "S-", "D-"}, {"S+ D+", "S- D-"}},
        // A repeat is an event of its key as well.
        {{"D+", "D*", "D*", "D-"}, {"D+", "D*", "D*", "D-"}},
        // Characters before a Backspace go with it (the field takes characters first);
        // a character after it waits for the next frame.
        {{"a", "b", "B+", "B-", "c"}, {"B+ ab", "B- c"}},
        // Typing keys and Shift do not hold characters back.
        {{"S+", "A+", "a", "A-", "S-", "b"}, {"S+ A+ a", "A- S- b"}},
        // A shortcut with Ctrl holds back the characters after it.
        {{"A^", "x"}, {"A^", "x"}},
        // Keys the window library cannot name share one code and are not held state.
        {{"U+", "U-", "U+"}, {"U+ U- U+"}},
        // Characters alone all go at once.
        {{"a", "b", "c"}, {"abc"}},
        // A click inside one poll with a key after it: the press's frame, the release's
        // frame (where the clicked button acts), then the key.
        {{"M", "M", "D+", "D-"}, {"", "", "D+", "D-"}},
        // A key and a character before the click go first.
        {{"D+", "a", "M", "M", "D-"}, {"D+", "a", "", "", "D-"}},
    };
    for (const Case& c : cases) {
        std::deque<PendingInput> queue;
        std::string joined;
        for (const std::string& t : c.in) {
            queue.push_back(parse(t));
            joined += t + ' ';
        }
        SCOPED_TRACE(joined);
        std::vector<std::string> frames;
        for (int guard = 0; guard < 20 && !queue.empty(); ++guard) {
            FrameKeyEvents f;
            ASSERT_TRUE(take_frame_input(queue, f));
            frames.push_back(show(f));
        }
        EXPECT_EQ(frames, c.frames);
        FrameKeyEvents none;
        EXPECT_FALSE(take_frame_input(queue, none));
        EXPECT_TRUE(none.keys.empty() && none.chars.empty());
    }
}

}  // namespace
}  // namespace tf
