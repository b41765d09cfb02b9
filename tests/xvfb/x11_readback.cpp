/*
 * Copies the window's content from the X server into an XImage and unpacks it pixel by pixel,
 * using the display connection and window handle that GLFW itself holds.
 */
#include "x11_readback.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern "C" {
Display* glfwGetX11Display(void);            // NOLINT(readability-identifier-naming)
Window glfwGetX11Window(GLFWwindow* window); // NOLINT(readability-identifier-naming)
}

namespace tavrosel::testing {

std::vector<std::uint32_t> window_pixels(GLFWwindow* window, int width, int height) {
    Display* d = glfwGetX11Display();
    std::vector<std::uint32_t> out;
    if (d == nullptr) {
        return out;
    }
    // Waits until the server has handled the requests already sent on this connection, so the
    // image includes them; False keeps queued events for GLFW.
    XSync(d, False);
    XImage* image = XGetImage(d, glfwGetX11Window(window), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return out;
    }
    out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
        }
    }
    XDestroyImage(image);
    return out;
}

} // namespace tavrosel::testing
