#include "platform/key_press_times.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <array>
#include <mutex>

namespace tf::platform {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// The display's own converters, called first; the record of every key code. Xlib calls
// the converters with the display locked, from whichever thread reads the connection.
struct Hook {
    Display* display = nullptr;
    WireToEvent press = nullptr;
    WireToEvent release = nullptr;
    std::array<KeyPressRecord, 256> keys{};
};
Hook g_hook;

Bool convert_key_event(Display* display, XEvent* re, xEvent* event) {
    const bool press = (event->u.u.type & 0x7f) == KeyPress;
    const WireToEvent original = press ? g_hook.press : g_hook.release;
    if (original == nullptr) return False;
    const Bool status = original(display, re, event);
    if (status == False || display != g_hook.display) return status;
    XKeyEvent& key = re->xkey;
    if (key.send_event) return status;  // made by a client: not from the keyboard
    key.time = key_event_time(g_hook.keys[key.keycode & 0xff], press, key.time);
    return status;
}

}  // namespace

unsigned long key_event_time(KeyPressRecord& record, bool press, unsigned long time) {
    if (!press) {
        if (record.last_press != 0) record.released = true;
        return time;
    }
    // Times wrap around after 2^32 ms; "not later" is a difference of 0 or one that wraps.
    const unsigned long diff = (time - record.last_press) & 0xffffffffUL;
    if (record.last_press != 0 && record.released && (diff == 0 || diff >= 0x80000000UL))
        time = (record.last_press + 1) & 0xffffffffUL;
    if (time == 0) time = 1;  // 0 is "never" for the window library
    record.last_press = time;
    record.released = false;
    return time;
}

void keep_key_presses_apart(const NativeWindow& window) {
    auto* display = static_cast<Display*>(window.display);
    if (display == nullptr || g_hook.display != nullptr) return;
    XLockDisplay(display);
    g_hook.display = display;
    g_hook.press = XESetWireToEvent(display, KeyPress, convert_key_event);
    g_hook.release = XESetWireToEvent(display, KeyRelease, convert_key_event);
    XUnlockDisplay(display);
}

}  // namespace tf::platform
