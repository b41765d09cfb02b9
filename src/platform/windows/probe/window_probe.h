#pragma once

// For the Windows tests only (library tavrosel_platform_probe): the state of a GLFW window as
// the system has it, to check what the platform did to it.

struct GLFWwindow;

namespace tavrosel::platform::windows {

[[nodiscard]] bool window_topmost(GLFWwindow* window);   // WS_EX_TOPMOST
[[nodiscard]] bool window_maximized(GLFWwindow* window); // IsZoomed

} // namespace tavrosel::platform::windows
