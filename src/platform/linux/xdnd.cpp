// The XDND drag source: runs on the program's own X connection while
// GLFW waits (the frame is blocked while the drag loop runs). The pointer
// is tracked with XQueryPointer (GLFW's implicit grab of the pressed button stays in
// place), Escape with XQueryKeymap. Only `text/uri-list` is offered, with the copy action
// only. The program's own window is no target: a drop on it is placed by the caller from
// the pointer position.
#include "platform/drag_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <string>

#include "util/lang.h"

namespace tf::platform {
namespace {

// The highest version spoken here; a target that announces a higher one is addressed with this
// one.
constexpr long kXdndVersion = 5;

// The atoms are interned once per drag. Passing False creates those the server does not know yet,
// so comparisons and messages have real values to work with.
struct Atoms {
    Atom aware, proxy, selection, enter, position, status, leave, drop, finished, action_copy, type_list, uri_list,
        targets;
    explicit Atoms(Display* d) {
        aware = XInternAtom(d, "XdndAware", False);
        proxy = XInternAtom(d, "XdndProxy", False);
        selection = XInternAtom(d, "XdndSelection", False);
        enter = XInternAtom(d, "XdndEnter", False);
        position = XInternAtom(d, "XdndPosition", False);
        status = XInternAtom(d, "XdndStatus", False);
        leave = XInternAtom(d, "XdndLeave", False);
        drop = XInternAtom(d, "XdndDrop", False);
        finished = XInternAtom(d, "XdndFinished", False);
        action_copy = XInternAtom(d, "XdndActionCopy", False);
        type_list = XInternAtom(d, "XdndTypeList", False);
        uri_list = XInternAtom(d, "text/uri-list", False);
        targets = XInternAtom(d, "TARGETS", False);
    }
};

// The XdndAware version of a window, or 0.
long aware_version(Display* d, const Atoms& a, Window w) {
    // Xlib hands out 32-bit property items as an array of `long`, whatever the size of a `long`,
    // which is why the data is read through `unsigned long`. A missing property or an unexpected
    // format leaves the version at 0.
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(d, w, a.aware, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
        data != nullptr && n == 1 && format == 32)
        version = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return version;
}

// The window named by the XdndProxy property, to which messages for `w` go instead, or None when
// there is none.
Window proxy_of(Display* d, const Atoms& a, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Window proxy = None;
    if (XGetWindowProperty(d, w, a.proxy, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data != nullptr && n == 1 && format == 32)
        proxy = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return proxy;
}

// With `window` None and `own` false, nothing under the pointer takes a drop.
struct Target {
    Window window = None;   // the XdndAware window
    Window send_to = None;  // its proxy, or itself
    long version = 0;
    bool own = false;  // our own window is under the pointer
};

// The XdndAware window under the root position, descending from the root.
Target target_under(Display* d, const Atoms& a, Window root, Window self, int x, int y) {
    Target t;
    Window w = root;
    // Each round asks which child of `w` contains the point and goes down into it, so window
    // manager frames are passed through until an aware window is met. No child means the deepest
    // window was reached without finding one. The depth limit bounds the number of server round
    // trips.
    for (int depth = 0; depth < 64; ++depth) {
        int cx = 0, cy = 0;
        Window child = None;
        if (!XTranslateCoordinates(d, root, w, x, y, &cx, &cy, &child)) break;
        if (child == None) break;
        w = child;
        // Tested before the version, so the program's own window ends the search even if it
        // announces XDND itself.
        if (w == self) {
            t.own = true;
            return t;
        }
        // Versions below 3 are not spoken: such a window is treated as unaware and the search goes
        // on among its children.
        if (const long v = aware_version(d, a, w); v >= 3) {
            t.window = w;
            t.version = std::min(v, kXdndVersion);
            const Window p = proxy_of(d, a, w);
            t.send_to = p != None ? p : w;
            return t;
        }
    }
    return t;
}

// `to` receives the event while `about` is the window it concerns; the two differ when the target
// has a proxy. The flush sends it at once, since the drag loop may sleep right after.
void send_client(Display* d, Window to, Window about, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d;
    ev.xclient.window = about;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &ev);
    XFlush(d);
}

struct PredArgs {
    const Atoms* a;
    Window self;
};

// Picks out the events that belong to the drag. `XCheckIfEvent` removes only those accepted here,
// so the others stay in the queue for GLFW, which reads the same connection.
Bool is_drag_event(Display*, XEvent* ev, XPointer arg) {
    const auto* p = reinterpret_cast<PredArgs*>(arg);
    if (ev->type == SelectionRequest) return ev->xselectionrequest.selection == p->a->selection;
    if (ev->type == ClientMessage && ev->xclient.window == p->self)
        return ev->xclient.message_type == p->a->status || ev->xclient.message_type == p->a->finished;
    return False;
}

struct EscArgs {
    KeyCode escape;
};
// Matches the Escape key's press and release alike, so neither half is left in the queue.
Bool is_escape_key(Display*, XEvent* ev, XPointer arg) {
    const auto* e = reinterpret_cast<EscArgs*>(arg);
    return (ev->type == KeyPress || ev->type == KeyRelease) && ev->xkey.keycode == e->escape;
}

// Answers a request for the dragged data: the URI list itself, or the list of formats on offer.
// For another target the reply keeps the property None, which tells the requestor that the
// conversion was refused.
void answer_selection_request(Display* d, const Atoms& a, const XSelectionRequestEvent& req, const std::string& uris) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    // A requestor of the older convention gives no property; the target atom then names it.
    const Atom prop = req.property != None ? req.property : req.target;
    if (req.target == a.uri_list) {
        XChangeProperty(d, req.requestor, prop, a.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
        reply.xselection.property = prop;
    } else if (req.target == a.targets) {
        const Atom list[] = {a.targets, a.uri_list};
        XChangeProperty(d, req.requestor, prop, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 2);
        reply.xselection.property = prop;
    }
    XSendEvent(d, req.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

// The keymap has one bit per key code: code 9 is bit 1 of byte 1. Code 0 means that no key carries
// the symbol, so it never counts as pressed.
bool key_down(const char keys[32], KeyCode code) { return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0; }

}  // namespace

// Runs the whole drag and returns once the button is up or Escape is pressed. Each round answers
// waiting events, reads pointer and keys, finds the target below and sends it enter, position or
// leave messages as needed. `dropped` says that the button was released, on whatever window;
// `accepted` that a target took the drop.
Result<DragResult> run_file_drag(const NativeWindow& nw, const std::vector<std::filesystem::path>& files) {
    // When the hook gives a result it is returned at once, before the connection is looked at.
    if (auto hooked = detail::drag_through_hook(nw, files)) return std::move(*hooked);
    auto* d = static_cast<Display*>(nw.connection);
    const Window self = static_cast<Window>(nw.window);
    if (d == nullptr || self == None)
        return std::unexpected(Error{std::string(tr("pas de connexion X", "no X connection")), std::nullopt});
    const Atoms a(d);
    const Window root = DefaultRootWindow(d);

    std::string uris;
    for (const auto& f : files) uris += file_uri(f) + "\r\n";

    XChangeProperty(d, self, a.type_list, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&a.uri_list), 1);
    XSetSelectionOwner(d, a.selection, self, CurrentTime);
    // Taking ownership can fail without an error being reported, so the server is asked. Without
    // the selection no target could fetch the data.
    if (XGetSelectionOwner(d, a.selection) != self)
        return std::unexpected(
            Error{std::string(tr("la selection XDND n'a pas pu etre prise", "the XDND selection could not be owned")),
                  std::nullopt});
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);

    Target current;
    // `entered`: the current target got an enter message and is owed a leave or a drop.
    // `accepted`: its latest answer. `waiting_status`: a position message is still unanswered.
    bool entered = false, accepted = false, waiting_status = false;
    int last_x = INT32_MIN, last_y = INT32_MIN;
    bool finished = false;
    PredArgs pred{&a, self};

    auto handle_events = [&] {
        XEvent ev;
        while (XCheckIfEvent(d, &ev, is_drag_event, reinterpret_cast<XPointer>(&pred))) {
            if (ev.type == SelectionRequest) {
                answer_selection_request(d, a, ev.xselectionrequest, uris);
            } else if (ev.xclient.message_type == a.status) {
                // An answer that arrives late from a target already left must not change the state
                // of the current one.
                if (static_cast<Window>(ev.xclient.data.l[0]) == current.window) {
                    waiting_status = false;
                    // Bit 0 of the second value says whether the target would take a drop here.
                    accepted = (ev.xclient.data.l[1] & 1) != 0;
                }
            } else if (ev.xclient.message_type == a.finished) {
                finished = true;
            }
        }
    };
    // Sends the message only if a target was entered, so it can be called on each way out; the
    // flags are reset in either case.
    auto leave = [&] {
        if (entered) send_client(d, current.send_to, current.window, a.leave, static_cast<long>(self), 0, 0, 0, 0);
        entered = accepted = waiting_status = false;
    };
    auto wait_x = [&](int ms) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        // Events may already have been read into Xlib's queue, where `poll` on the socket would
        // not see them and would sleep through them.
        if (XPending(d) == 0) ::poll(&p, 1, ms);
    };

    DragResult result;
    int rx = 0, ry = 0;
    for (;;) {
        handle_events();
        Window r_root = None, r_child = None;
        int wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(d, root, &r_root, &r_child, &rx, &ry, &wx, &wy, &mask)) {
            leave();
            return std::unexpected(
                Error{std::string(tr("position du pointeur illisible", "the pointer position cannot be read")),
                      std::nullopt});
        }
        char keys[32];
        XQueryKeymap(d, keys);
        if (key_down(keys, escape)) {
            leave();
            result.dropped = false;
            break;
        }
        const Target under = target_under(d, a, root, self, rx, ry);
        if (under.window != current.window) {
            leave();
            current = under;
            if (current.window != None) {
                // The version goes into the top byte, so version 5 gives 0x05000000. The lowest
                // bit stays 0, meaning that the types fit into the message; the one type follows
                // it.
                send_client(d, current.send_to, current.window, a.enter, static_cast<long>(self), current.version << 24,
                            static_cast<long>(a.uri_list), 0, 0);
                entered = true;
                // No pointer position equals this value, so the new target gets a position message
                // even if the pointer stands still.
                last_x = INT32_MIN;
            }
        }
        const bool released = (mask & (Button1Mask | Button2Mask | Button3Mask)) == 0;
        // One position at a time: while an answer is pending, movement is not sent, and the round
        // after the answer sends the newest place. A slow target is thus not flooded.
        if (entered && !waiting_status && (rx != last_x || ry != last_y)) {
            send_client(d, current.send_to, current.window, a.position, static_cast<long>(self), 0,
                        static_cast<long>((rx << 16) | (ry & 0xFFFF)), CurrentTime, static_cast<long>(a.action_copy));
            waiting_status = true;
            last_x = rx;
            last_y = ry;
        }
        if (released) {
            result.dropped = true;
            if (entered) {
                // The answer to the last position decides.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                // Waits at most half a second, so a target that has stopped answering cannot hold
                // up the program.
                while (waiting_status && std::chrono::steady_clock::now() < until) {
                    wait_x(20);
                    handle_events();
                }
                if (accepted) {
                    send_client(d, current.send_to, current.window, a.drop, static_cast<long>(self), 0, CurrentTime, 0,
                                0);
                    result.accepted = true;
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    // The target fetches the URI list only after the drop, so its requests are
                    // served here until it reports that it has finished, or for ten seconds.
                    // Giving up the selection earlier would leave it without data.
                    while (!finished && std::chrono::steady_clock::now() < end) {
                        wait_x(20);
                        handle_events();
                    }
                    // The drop ends the exchange with this target, so no leave message may follow.
                    entered = false;
                } else {
                    leave();
                }
            }
            break;
        }
        wait_x(10);
    }
    // Late requests for the data once the target answered are still served by the next
    // drag or dropped with the selection now.
    XSetSelectionOwner(d, a.selection, None, CurrentTime);
    // The Escape that ended the drag must not reach the program's shortcuts.
    EscArgs esc{escape};
    XEvent ev;
    while (XCheckIfEvent(d, &ev, is_escape_key, reinterpret_cast<XPointer>(&esc))) {}
    // The pointer and the window's origin are both in root coordinates, so the caller gets a place
    // inside the window by subtracting: pointer 500,400 with origin 100,50 is 400,350.
    result.pointer = PointerPos{rx, ry};
    int ox = 0, oy = 0;
    Window child = None;
    if (XTranslateCoordinates(d, self, root, 0, 0, &ox, &oy, &child)) result.client_origin = PointerPos{ox, oy};
    XFlush(d);
    return result;
}

}  // namespace tf::platform
