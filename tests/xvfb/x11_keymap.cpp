/*
 * Saves the symbols of the server's highest keycode over a connection of its own and puts one
 * symbol there, until the destructor writes the saved ones back; if the connection cannot be
 * opened, impl_ stays null and nothing is changed or restored.
 */
#include "x11_keymap.h"

#include <vector>

#include <X11/Xlib.h>

namespace tavrosel::testing {

struct ExtraKey::Impl {
    Display* display = nullptr;
    int keycode = 0;
    int per_keycode = 0;
    std::vector<KeySym> saved;
};

ExtraKey::ExtraKey(unsigned long keysym) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    impl_ = std::make_unique<Impl>();
    impl_->display = display;
    int first = 0;
    XDisplayKeycodes(display, &first, &impl_->keycode);
    KeySym* old =
        XGetKeyboardMapping(display, static_cast<KeyCode>(impl_->keycode), 1, &impl_->per_keycode);
    impl_->saved.assign(old, old + impl_->per_keycode);
    XFree(old);
    std::vector<KeySym> changed(impl_->saved.size(), NoSymbol);
    changed[0] = keysym;
    XChangeKeyboardMapping(display, impl_->keycode, impl_->per_keycode, changed.data(), 1);
    // Waits until the server has handled the change, so a connection opened afterwards reads the
    // new map.
    XSync(display, False);
}

ExtraKey::~ExtraKey() {
    if (impl_) {
        XChangeKeyboardMapping(impl_->display, impl_->keycode, impl_->per_keycode,
                               impl_->saved.data(), 1);
        XCloseDisplay(impl_->display);
    }
}

} // namespace tavrosel::testing
