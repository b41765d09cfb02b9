#include "platform/windows/probe/window_probe.h"

#include <windows.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace tavrosel::platform::windows {

bool window_topmost(GLFWwindow* window) {
    HWND hwnd = glfwGetWin32Window(window);
    return hwnd != nullptr && (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool window_maximized(GLFWwindow* window) {
    HWND hwnd = glfwGetWin32Window(window);
    return hwnd != nullptr && IsZoomed(hwnd) != FALSE;
}

} // namespace tavrosel::platform::windows
