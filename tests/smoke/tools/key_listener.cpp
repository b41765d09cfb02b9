// key_listener <title>: a plain X window standing for "another program" in the kiosk test. It
// prints one line per key it receives ("KEY <keysym>"), so the test can tell whether a key was
// delivered to it while it had the keyboard focus.

#include <cstdio>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: key_listener <title>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 240, 120, 1,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, argv[1]);
    XSelectInput(display, window, KeyPressMask | FocusChangeMask);
    XMapWindow(display, window);
    XFlush(display);
    std::printf("READY 0x%lx\n", window);
    std::fflush(stdout);

    while (true) {
        XEvent ev;
        XNextEvent(display, &ev);
        if (ev.type == KeyPress) {
            const KeySym sym = XLookupKeysym(&ev.xkey, 0);
            const char* name = XKeysymToString(sym);
            std::printf("KEY %s\n", name != nullptr ? name : "?");
        } else if (ev.type == FocusIn) {
            std::printf("FOCUS_IN\n");
        } else if (ev.type == FocusOut) {
            std::printf("FOCUS_OUT\n");
        }
        std::fflush(stdout);
    }
}
