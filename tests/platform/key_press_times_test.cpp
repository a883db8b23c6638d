// The time a key event keeps: a press stamped like the previous press of its key, with a
// release between, is a new press and gets the next time; a copy of a press (no release
// between) and every release keep theirs.
#include "platform/key_press_times.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tf::platform {
namespace {

TEST(KeyPressTimes, PressesOfOneTimeWithAReleaseBetweenGetTheirOwnTime) {
    struct Ev {
        bool press;
        unsigned long time;
        unsigned long kept;
    };
    struct Case {
        const char* name;
        std::vector<Ev> events;
    };
    const unsigned long wrap = 0xffffffffUL;
    const std::vector<Case> cases = {
        {"taps one millisecond apart keep their times",
         {{true, 10, 10}, {false, 10, 10}, {true, 11, 11}, {false, 11, 11}}},
        {"three taps in one millisecond get one time each",
         {{true, 10, 10}, {false, 10, 10}, {true, 10, 11}, {false, 10, 10}, {true, 10, 12}, {false, 10, 10}}},
        {"a later tap after bumped ones keeps its time when it is later",
         {{true, 10, 10}, {false, 10, 10}, {true, 10, 11}, {false, 10, 10}, {true, 30, 30}}},
        {"a tap stamped before a bumped press follows it",
         {{true, 10, 10}, {false, 10, 10}, {true, 10, 11}, {false, 10, 10}, {true, 11, 12}}},
        {"an input method's copy of a press (no release between) keeps its time",
         {{true, 10, 10}, {true, 10, 10}, {false, 12, 12}}},
        {"a held key's repeats keep their times", {{true, 10, 10}, {true, 40, 40}, {true, 70, 70}, {false, 80, 80}}},
        {"a release before any press changes nothing", {{false, 5, 5}, {true, 5, 5}}},
        {"the clock wraps around",
         {{true, wrap, wrap}, {false, wrap, wrap}, {true, wrap, 1}, {false, 0, 0}, {true, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPressRecord record;
        std::vector<unsigned long> kept, expected;
        for (const Ev& e : c.events) {
            kept.push_back(key_event_time(record, e.press, e.time));
            expected.push_back(e.kept);
        }
        EXPECT_EQ(kept, expected);
    }
}

}  // namespace
}  // namespace tf::platform
