#pragma once

// The pixels of a GLFW window as the X server holds them, 0x00RRGGBB, rows from the top; empty
// when they cannot be read. Apart from the tests so that Xlib's macros (None, Bool, Status) stay
// out of GoogleTest's headers.

#include <cstdint>
#include <vector>

struct GLFWwindow;

namespace tavrosel::testing {

[[nodiscard]] std::vector<std::uint32_t> window_pixels(GLFWwindow* window, int width, int height);

} // namespace tavrosel::testing
