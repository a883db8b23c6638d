#pragma once
// Key presses that share one time stamp. The window library drops a key press stamped
// with the same time as the previous press of that key (it takes it for a copy made by
// an input method). Two real presses of one key can share a time stamp only when they
// come faster than the window system's clock ticks (taps sent by a test driver), but
// then the second, whole tap is lost. This check runs where the window system's events
// are read: a key press whose time is not later than the previous press of its key,
// while a release of that key came between, gets the time just after that press, so it
// counts as the new press it is. Copies made by an input method follow their press
// without a release between and keep their time.
#include "platform/drag_source.h"  // NativeWindow

namespace tf::platform {

// Installs the check on the window's display connection, once; nothing happens without
// one.
void keep_key_presses_apart(const NativeWindow& window);

// The check itself, for one key event: `press` or release of `key`, stamped `time`;
// `last_press` and `released` are the key's record. Returns the time the event keeps.
struct KeyPressRecord {
    unsigned long last_press = 0;  // 0: no press seen yet
    bool released = false;         // a release came after the last press
};
unsigned long key_event_time(KeyPressRecord& record, bool press, unsigned long time);

}  // namespace tf::platform
