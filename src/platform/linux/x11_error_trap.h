#pragma once

// Xlib's default error handler ends the process; a window that vanished between two calls, a key
// another program has grabbed already, or shared memory the X server cannot reach (a remote
// display) must not. GLFW swaps the handler around its own calls only, so setting ours around
// each of our requests never fights with it.

#include <X11/Xlib.h>

namespace tavrosel::platform {

// Records the errors of the requests made on `display` while it lives, instead of ending the
// process. Not reentrant: one trap at a time (the UI thread makes every X request).
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Whether a request since the trap was set failed (waits for the server's answers).
    [[nodiscard]] bool failed();

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

} // namespace tavrosel::platform
