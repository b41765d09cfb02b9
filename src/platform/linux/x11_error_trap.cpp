/*
 * Swaps in an error handler that only sets a process-wide flag, with an XSync before each swap so
 * that pending errors reach the handler in force when their requests were made.
 */
#include "platform/linux/x11_error_trap.h"

namespace tavrosel::platform {

namespace {

bool g_x_error = false;

int record_x_error(Display*, XErrorEvent*) {
    g_x_error = true;
    return 0;
}

} // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    g_x_error = false;
    previous_ = XSetErrorHandler(record_x_error);
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool XErrorTrap::failed() {
    XSync(display_, False);
    return g_x_error;
}

} // namespace tavrosel::platform
