#include "platform/window_system.h"

#include <array>
#include <memory>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/environment.h"

namespace tavrosel::platform {

namespace {

// The dead keysyms (keysymdef.h: XK_dead_grave 0xfe50 up to the newest, below 0xfea0 where the
// Czech "ch" digraphs begin).
constexpr unsigned long LAST_DEAD_KEYSYM = 0xfe9f;

// Whether the keyboard map has a key that starts a compose sequence; nothing when the display
// cannot be read. Its own short connection: GLFW's does not exist yet.
std::optional<bool> keymap_has_compose_keys() {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        return std::nullopt;
    }
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display.get(), &first, &last);
    int per_keycode = 0;
    KeySym* keysyms = XGetKeyboardMapping(display.get(), static_cast<KeyCode>(first),
                                          last - first + 1, &per_keycode);
    if (keysyms == nullptr) {
        return std::nullopt;
    }
    bool found = false;
    const long count = static_cast<long>(last - first + 1) * per_keycode;
    for (long i = 0; i < count && !found; ++i) {
        const KeySym keysym = keysyms[i];
        found = keysym == XK_Multi_key || (keysym >= XK_dead_grave && keysym <= LAST_DEAD_KEYSYM);
    }
    XFree(keysyms);
    return found;
}

} // namespace

std::span<const GlContextApi> gl_context_apis() {
    static constexpr std::array<GlContextApi, 2> APIS = {GlContextApi::Egl, GlContextApi::Native};
    return APIS;
}

std::string_view gl_context_api_name(GlContextApi api) {
    return api == GlContextApi::Egl ? "EGL" : "GLX";
}

TextInputSetup prepare_text_input() {
    TextInputSetup setup;
    const std::optional<std::string> xmodifiers = env_var("XMODIFIERS");
    const std::optional<std::string> xcomposefile = env_var("XCOMPOSEFILE");
    // The environment alone may decide; the keyboard map costs a connection of its own.
    if (compose_table_needed(xmodifiers, xcomposefile, false) ||
        compose_table_needed(xmodifiers, xcomposefile, keymap_has_compose_keys())) {
        return setup;
    }
    // libX11 reads an empty table from it; the input method stays, and with it plain typing.
    set_env_var("XCOMPOSEFILE", std::string("/dev/null"));
    setup.skipped_ = true;
    setup.previous_ = xcomposefile;
    return setup;
}

} // namespace tavrosel::platform
