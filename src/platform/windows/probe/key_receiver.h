#pragma once

// For the Windows tests only (library tavrosel_platform_probe): "another program's" window that
// logs the keyboard messages the system delivers to it, unfiltered (a toolkit such as GLFW drops
// a release whose press it never saw, which is exactly what the hook test must see).

#include <string>

namespace tavrosel::platform::windows {

// Opens a plain window titled `title` and logs one line per message to `log_path` until
// `stop_path` exists (or two minutes pass): "ready" first, then "down VK" / "up VK" for
// WM_KEYDOWN/WM_SYSKEYDOWN and WM_KEYUP/WM_SYSKEYUP (VK as TAB, F4, ESCAPE, LWIN, RWIN, MENU,
// CONTROL, A, B or the number), "close" for WM_CLOSE (refused). Returns the exit code.
int run_key_receiver(const std::string& title, const std::string& log_path,
                     const std::string& stop_path);

} // namespace tavrosel::platform::windows
