#pragma once

// The real platform for Linux desktops (X11): GLFW for the client's own window, Xlib for other
// windows and the key grabs, sysfs for the battery, zenity/kdialog for the file dialog and
// posix_spawn for processes; SIGTERM announces the end of the session. Every call runs on the UI
// thread. The process's SIGTERM handler is ours while any LinuxPlatform lives; the client has one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrosel::platform {

class X11Connection;

class LinuxPlatform : public Platform {
public:
    LinuxPlatform();
    ~LinuxPlatform() override; // releases the key grabs and the single-instance lock

    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    void attach_window(GLFWwindow* window) override;

    bool acquire_single_instance(const std::string& name) override;
    bool raise_window_by_title(const std::string& title) override;

    [[nodiscard]] bool own_window_open() override;
    void set_maximized(bool on) override;
    void set_topmost(bool on) override;
    bool set_capture_excluded(bool on) override;
    [[nodiscard]] bool window_minimized() override;
    [[nodiscard]] bool window_focused() override;
    void restore_window() override;
    void bring_to_front() override;

    // Grabs the task-switching keys on the X root window. Grabbed keys never reach any window,
    // whatever the filter answers; the filter decides what counts. False under Wayland or when
    // no grab could be taken (another program holds them all).
    bool install_keyboard_hook(KeyFilter filter) override;
    void remove_keyboard_hook() override;
    [[nodiscard]] bool keyboard_hook_installed() override;
    void dispatch_keyboard_events() override;
    // While a grabbed event is being filtered these answer for the moment of that event.
    [[nodiscard]] bool alt_down() override;
    [[nodiscard]] bool ctrl_down() override;

    [[nodiscard]] int monitor_count() override;
    [[nodiscard]] std::optional<int> battery_percent() override;
    [[nodiscard]] LocalTime local_time() override;

    std::optional<std::string> open_image_file_dialog(const std::string& title) override;
    Status spawn_detached(const std::string& program,
                          const std::vector<std::string>& args) override;
    [[nodiscard]] std::string executable_path() override;

    // The first SIGTERM is the end of the session: dispatch_session_end hands it to the handler.
    // A second one ends the process at once (the signal's default), also when the first has not
    // been dispatched yet.
    void on_session_end(std::function<void()> handler) override;
    void dispatch_session_end() override;

private:
    GLFWwindow* window_ = nullptr;
    int lock_fd_ = -1;
    KeyFilter hook_filter_;
    std::function<void()> session_end_handler_;
    std::unique_ptr<X11Connection> x11_;
};

// Combined charge of the system batteries under `power_supply_dir` (/sys/class/power_supply):
// the mean of their capacities, 0..100. Peripheral batteries (mice) are not counted. Nothing when
// there is no battery.
[[nodiscard]] std::optional<int> battery_percent_in(const std::string& power_supply_dir);

// The lock file for a single-instance name in `runtime_dir`: the name made safe for a file name,
// plus the display the session runs on (one copy per session, not per machine).
[[nodiscard]] std::string single_instance_lock_path(const std::string& runtime_dir,
                                                    const std::string& name,
                                                    const std::string& display);

} // namespace tavrosel::platform
