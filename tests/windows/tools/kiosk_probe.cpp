// kiosk_probe <status-file> <stop-file>: the client's lockdown (KioskGuard with the Win32
// platform) on a window of its own, for the wine tests. Writes "ready ..." with the window's
// state after kiosk_on, then "count=N" whenever a key is swallowed, and after the stop file
// appears (or two minutes) "off ..." with the state after kiosk_off.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <GLFW/glfw3.h>

#include "lockdown/kiosk_guard.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/windows/probe/window_probe.h"

namespace {

void write_status(const std::string& path, const std::string& line) {
    const std::string partial = path + ".part";
    if (std::FILE* f = tavrosel::platform::open_file(partial, "wb")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
        (void)tavrosel::platform::replace_file(partial, path);
    }
}

std::string window_state(tavrosel::platform::Platform& platform, GLFWwindow* window) {
    using namespace tavrosel::platform::windows;
    return "hook=" + std::to_string(platform.keyboard_hook_installed() ? 1 : 0) +
           " topmost=" + std::to_string(window_topmost(window) ? 1 : 0) +
           " maximized=" + std::to_string(window_maximized(window) ? 1 : 0);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tavrosel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: kiosk_probe <status-file> <stop-file>\n");
        return 2;
    }
    const std::string status = argv[1];
    const std::string stop = argv[2];
    if (glfwInit() != GLFW_TRUE) {
        return 1;
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* window = glfwCreateWindow(480, 320, "Tavrosel Kiosk Probe", nullptr, nullptr);
    if (window == nullptr) {
        return 1;
    }
    auto platform = platform::make_system_platform();
    platform->attach_window(window);
    lockdown::KioskGuard guard(*platform, false);
    guard.kiosk_on();
    glfwPollEvents();
    // kiosk_on does not look at the answer; ask again to report it.
    const bool capture = platform->set_capture_excluded(true);
    write_status(status, "ready " + window_state(*platform, window) +
                             " capture=" + std::to_string(capture ? 1 : 0));

    std::uint32_t reported = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < end &&
           !std::filesystem::exists(platform::fs_path(stop), ec)) {
        // The hook procedure runs inside this wait, on this (the installing) thread.
        glfwWaitEventsTimeout(0.05);
        if (guard.blocked_count() != reported) {
            reported = guard.blocked_count();
            write_status(status, "count=" + std::to_string(reported));
        }
    }
    guard.kiosk_off();
    glfwPollEvents();
    write_status(status, "off " + window_state(*platform, window) +
                             " count=" + std::to_string(guard.blocked_count()));
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
