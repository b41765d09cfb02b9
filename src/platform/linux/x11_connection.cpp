#include "platform/linux/x11_connection.h"

#include <cstring>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/linux/x11_error_trap.h"

namespace tavrosel::platform {

namespace {

// Windows terms of a key event.
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t LLKHF_ALTDOWN = 0x20;
constexpr std::uint32_t LLKHF_UP = 0x80;

// NumLock (Mod2) and CapsLock change the event's state, so every grab is taken once per variant.
constexpr unsigned int LOCK_VARIANTS[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The position here is the bit number in grab_keys' subset counter: subset 5, bits 0 and 2, means
// Shift with Mod1 (Alt).
constexpr unsigned int MODIFIERS[] = {ShiftMask, ControlMask, Mod1Mask, Mod4Mask};

// Tab, F4 and Escape matter only together with a modifier; grabbed alone they would stop reaching
// the windows that need them for ordinary typing.
enum class GrabRule { Unconditional, WithAlt, WithAltOrCtrl };

struct GrabbedKey {
    KeySym keysym;
    GrabRule when;
};

constexpr GrabbedKey GRABBED_KEYS[] = {
    {XK_Super_L, GrabRule::Unconditional}, {XK_Super_R, GrabRule::Unconditional},
    {XK_Menu, GrabRule::Unconditional},    {XK_F11, GrabRule::Unconditional},
    {XK_F12, GrabRule::Unconditional},     {XK_Print, GrabRule::Unconditional},
    {XK_Tab, GrabRule::WithAlt},           {XK_F4, GrabRule::WithAlt},
    {XK_Escape, GrabRule::WithAltOrCtrl},
};

// Of the 16 modifier subsets grab_keys tries, Unconditional accepts all, WithAlt the 8 that
// contain Alt, and WithAltOrCtrl the 12 that contain Alt or Ctrl.
bool wanted(GrabRule when, unsigned int mods) {
    switch (when) {
    case GrabRule::Unconditional:
        return true;
    case GrabRule::WithAlt:
        return (mods & Mod1Mask) != 0;
    case GrabRule::WithAltOrCtrl:
        return (mods & (Mod1Mask | ControlMask)) != 0;
    }
    return false;
}

// Returns the property's bytes, at most 4096 four-byte units (16384 bytes). A property that is
// absent or not made of 8-bit items gives nothing.
std::optional<std::string> text_property(Display* display, Window window, Atom property,
                                         Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (format == 8 && actual_type != None) {
        text = std::string(reinterpret_cast<const char*>(data), count);
    }
    // Xlib allocated the data, so it is released here even when its format was not the one wanted.
    XFree(data);
    return text;
}

// An absent property, a wrong type and a failed request all give an empty list, which
// raise_window_by_title relies on to detect a missing window manager.
std::vector<Window> window_list_property(Display* display, Window window, Atom property) {
    std::vector<Window> out;
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 65536, False, XA_WINDOW, &actual_type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            // Format-32 properties come back as an array of long, whatever the word size.
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            out.assign(ids, ids + count);
        }
        XFree(data);
    }
    return out;
}

} // namespace

struct X11Connection::Impl {
    Display* display = nullptr;
    Window root = 0;
    std::optional<unsigned int> event_state; // modifier state of the event being filtered
};

// Gives the Windows virtual-key code for the grabbed keys and for Alt and Ctrl; other keysyms give
// 0.
std::uint32_t virtual_key_for_keysym(unsigned long keysym) {
    switch (keysym) {
    case XK_Super_L:
        return 0x5B;
    case XK_Super_R:
        return 0x5C;
    case XK_Menu:
        return 0x5D;
    case XK_F4:
        return 0x73;
    case XK_F11:
        return 0x7A;
    case XK_F12:
        return 0x7B;
    case XK_Print:
        return 0x2C;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return 0x09;
    case XK_Escape:
        return 0x1B;
    case XK_Alt_L:
    case XK_Alt_R:
        return 0x12;
    case XK_Control_L:
    case XK_Control_R:
        return 0x11;
    default:
        return 0;
    }
}

// The null name makes Xlib use the DISPLAY variable. The result is null when no server can be
// reached, so callers must test it.
std::unique_ptr<X11Connection> X11Connection::open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->display = display;
    impl->root = DefaultRootWindow(display);
    return std::unique_ptr<X11Connection>(new X11Connection(std::move(impl)));
}

X11Connection::X11Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Connection::~X11Connection() {
    // The grabs are released first because that still needs the open display.
    ungrab_keys();
    XCloseDisplay(impl_->display);
}

// ---- other windows ----

bool X11Connection::raise_window_by_title(const std::string& title) {
    Display* d = impl_->display;
    const Window root = impl_->root;
    // A listed window can close before it is queried. Xlib's default error handler would end the
    // process on the resulting error, so the trap covers the whole search and the raise.
    XErrorTrap trap(d);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom net_client_list = XInternAtom(d, "_NET_CLIENT_LIST", False);
    const Atom net_wm_check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);

    // With a window manager the client windows sit inside its frames, so its client list is the
    // reliable source; without one they are the root's children.
    std::vector<Window> candidates = window_list_property(d, root, net_client_list);
    Window parent_unused = 0;
    Window root_unused = 0;
    Window* children = nullptr;
    unsigned int child_count = 0;
    if (XQueryTree(d, root, &root_unused, &parent_unused, &children, &child_count) != 0 &&
        children != nullptr) {
        // The children go after the client list, so on equal titles the window manager's own entry
        // is found first.
        candidates.insert(candidates.end(), children, children + child_count);
        XFree(children);
    }

    Window found = 0;
    for (const Window w : candidates) {
        // The UTF-8 title is preferred; the older WM_NAME is read only when that one is missing.
        // The match must be exact, and the first one wins.
        auto name = text_property(d, w, net_wm_name, utf8);
        if (!name) {
            name = text_property(d, w, XA_WM_NAME, AnyPropertyType);
        }
        if (name && *name == title) {
            found = w;
            break;
        }
    }
    if (found == 0) {
        return false;
    }

    const bool has_wm = !window_list_property(d, root, net_wm_check).empty();
    if (has_wm) {
        auto send = [&](Atom type, long l0, long l1, long l2, long l3) {
            XEvent ev;
            std::memset(&ev, 0, sizeof ev);
            ev.xclient.type = ClientMessage;
            ev.xclient.window = found;
            ev.xclient.message_type = type;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = l0;
            ev.xclient.data.l[1] = l1;
            ev.xclient.data.l[2] = l2;
            ev.xclient.data.l[3] = l3;
            // Sent to the root window with these masks, the message reaches the window manager,
            // which acts on it for the window named inside.
            XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        };
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const auto vert = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        const auto horz = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        // 0 = remove the state; source 2 = a pager, which window managers obey without focus
        // stealing prevention.
        send(state, 0, vert, horz, 2);
        XMapRaised(d, found);
        send(XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 2, CurrentTime, 0, 0);
    } else {
        XMapRaised(d, found);
        XSetInputFocus(d, found, RevertToPointerRoot, CurrentTime);
    }
    // Xlib buffers requests; without a flush they could wait until the connection is next used.
    XFlush(d);
    return true;
}

// ---- key grabs ----

int X11Connection::grab_keys() {
    Display* d = impl_->display;
    // Drops grabs from an earlier call, so the count below starts from nothing held.
    ungrab_keys();
    int granted = 0;
    for (const auto& key : GRABBED_KEYS) {
        const KeyCode code = XKeysymToKeycode(d, key.keysym);
        if (code == 0) {
            continue; // no such key on this keyboard
        }
        // A key grab matches one exact modifier state, so each accepted subset is grabbed
        // separately, times the four lock variants. Tab takes 8 x 4 = 32 grabs, Escape 12 x 4 =
        // 48, and an unconditional key 16 x 4 = 64.
        for (unsigned int subset = 0; subset < 16; ++subset) {
            unsigned int mods = 0;
            for (unsigned int bit = 0; bit < 4; ++bit) {
                if ((subset & (1u << bit)) != 0) {
                    mods |= MODIFIERS[bit];
                }
            }
            if (!wanted(key.when, mods)) {
                continue;
            }
            for (const unsigned int lock : LOCK_VARIANTS) {
                // One trap per grab: a combination another program holds fails alone.
                XErrorTrap trap(d);
                XGrabKey(d, code, mods | lock, impl_->root, False, GrabModeAsync, GrabModeAsync);
                if (!trap.failed()) {
                    ++granted;
                }
            }
        }
    }
    // A partial success counts: the result is the number of combinations granted, and 0 means that
    // no key is held.
    grabbed_ = granted;
    return granted;
}

void X11Connection::ungrab_keys() {
    if (grabbed_ == 0) {
        return;
    }
    Display* d = impl_->display;
    XErrorTrap trap(d);
    for (const auto& key : GRABBED_KEYS) {
        const KeyCode code = XKeysymToKeycode(d, key.keysym);
        if (code != 0) {
            // AnyModifier releases every combination of this key at once, so the subsets need not
            // be walked again.
            XUngrabKey(d, code, AnyModifier, impl_->root);
        }
    }
    grabbed_ = 0;
    // Events grabbed before the release must not be filtered later.
    XEvent ev;
    while (XCheckMaskEvent(d, KeyPressMask | KeyReleaseMask, &ev)) {
    }
}

void X11Connection::dispatch(const KeyFilter& filter) {
    Display* d = impl_->display;
    // XPending reports only events that have already arrived, so this loop never waits for a key
    // and can run from the UI loop.
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != KeyPress && ev.type != KeyRelease) {
            continue;
        }
        const XKeyEvent& key = ev.xkey;
        // Looks up the unshifted symbol, so Shift+Tab is still reported as Tab.
        const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(key.keycode), 0, 0);
        const bool alt = (key.state & Mod1Mask) != 0;
        const bool down = ev.type == KeyPress;
        KeyEvent out;
        out.hook_code = 0;
        out.vk_code = virtual_key_for_keysym(sym);
        // Pressing Tab with Alt held gives message 0x0104 and flags 0x20; releasing it with Alt
        // still held gives 0x0105 and flags 0xA0.
        out.message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        out.flags = (alt ? LLKHF_ALTDOWN : 0u) | (down ? 0u : LLKHF_UP);
        if (filter) {
            // Set only around the filter call: the filter may run after the keys have changed, and
            // must see the modifiers as they were at the event.
            impl_->event_state = key.state;
            (void)filter(out);
            impl_->event_state.reset();
        }
    }
}

bool X11Connection::alt_down() {
    if (impl_->event_state) {
        return (*impl_->event_state & Mod1Mask) != 0;
    }
    char keys[32];
    XQueryKeymap(impl_->display, keys);
    for (const KeySym sym : {KeySym{XK_Alt_L}, KeySym{XK_Alt_R}}) {
        const KeyCode code = XKeysymToKeycode(impl_->display, sym);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) {
            return true;
        }
    }
    return false;
}

bool X11Connection::ctrl_down() {
    if (impl_->event_state) {
        return (*impl_->event_state & ControlMask) != 0;
    }
    char keys[32];
    XQueryKeymap(impl_->display, keys);
    for (const KeySym sym : {KeySym{XK_Control_L}, KeySym{XK_Control_R}}) {
        const KeyCode code = XKeysymToKeycode(impl_->display, sym);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace tavrosel::platform
