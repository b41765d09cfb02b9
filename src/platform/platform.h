#pragma once

// The Windows facilities the client needs, in the terms the behaviour needs. The client uses the
// system's platform (make_system_platform: LinuxPlatform or WindowsPlatform, chosen by the build),
// the tests FakePlatform (platform/fake). Nothing outside platform/ includes a system header.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

struct GLFWwindow;

namespace tavrosel::platform {

// One low-level keyboard event as the hook procedure sees it (Windows KBDLLHOOKSTRUCT terms).
struct KeyEvent {
    int hook_code = 0; // < 0: pass on untouched
    std::uint32_t message =
        0; // WM_KEYDOWN 0x100, WM_KEYUP 0x101, WM_SYSKEYDOWN 0x104, WM_SYSKEYUP 0x105
    std::uint32_t vk_code = 0; // virtual-key code
    std::uint32_t flags = 0;   // LLKHF_ALTDOWN 0x20 etc.
};

// Answers whether a key event is swallowed. Runs on the UI thread.
using KeyFilter = std::function<bool(const KeyEvent&)>;

// Local wall-clock time, as shown in the top bar.
struct LocalTime {
    int hour = 0;
    int minute = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // ---- single instance ----
    // Takes the session-local single-instance lock named `name`. Returns true for the first
    // instance (the lock is then held until the process ends); false when another copy holds it
    // or the lock cannot be created.
    virtual bool acquire_single_instance(const std::string& name) = 0;
    // Finds another process's top-level window titled exactly `title`, restores it (un-minimise,
    // un-maximise) and brings it to the foreground. Returns false when no such window exists.
    virtual bool raise_window_by_title(const std::string& title) = 0;

    // ---- the client's own window (the one opened by the shell) ----
    // The shell hands its window over once it is open, and nullptr before it destroys it.
    virtual void attach_window(GLFWwindow* window) = 0;
    // True while the shell's window is open. Until then (and after it closed) the operations
    // below do nothing and the queries answer false.
    [[nodiscard]] virtual bool own_window_open() = 0;
    virtual void set_maximized(bool on) = 0;
    virtual void set_topmost(bool on) = 0;
    // Returns false where capture exclusion is not supported (Linux, old Windows).
    virtual bool set_capture_excluded(bool on) = 0;
    [[nodiscard]] virtual bool window_minimized() = 0;
    // True when the client window is the foreground window (has the keyboard focus).
    [[nodiscard]] virtual bool window_focused() = 0;
    virtual void restore_window() = 0;
    virtual void bring_to_front() = 0;

    // ---- keyboard hook ----
    // Installs the low-level hook; every key event is fed to `filter`. Returns false when the
    // hook cannot be installed (Wayland). Installing twice replaces the filter, never doubles it.
    virtual bool install_keyboard_hook(KeyFilter filter) = 0;
    virtual void remove_keyboard_hook() = 0;
    [[nodiscard]] virtual bool keyboard_hook_installed() = 0;
    // Hands the key events that arrived since the last call to the filter. The shell calls it on
    // the UI thread once per frame; where the system calls the hook itself (Windows) it does
    // nothing.
    virtual void dispatch_keyboard_events() {}
    // Current physical state of Alt / Ctrl (GetAsyncKeyState).
    [[nodiscard]] virtual bool alt_down() = 0;
    [[nodiscard]] virtual bool ctrl_down() = 0;

    // ---- devices ----
    // Number of monitors the system reports; 0 when it cannot tell.
    [[nodiscard]] virtual int monitor_count() = 0;
    // Battery charge 0..100, or nothing when the system cannot tell (also a PC without battery).
    [[nodiscard]] virtual std::optional<int> battery_percent() = 0;
    [[nodiscard]] virtual LocalTime local_time() = 0;

    // ---- dialogs and processes ----
    // Modal open-file dialog filtered to pictures (PNG, JPEG, BMP; "all files" as the second
    // filter); blocks the UI thread until closed. Nothing when cancelled or unavailable.
    virtual std::optional<std::string> open_image_file_dialog(const std::string& title) = 0;
    // Starts `program` with `args` (no shell in between, so no argument can change the command),
    // detached from the client and without a window; returns once it has started. The error is
    // the system's own description.
    virtual Status spawn_detached(const std::string& program,
                                  const std::vector<std::string>& args) = 0;
    // Full path of the running executable, or empty when unknown.
    [[nodiscard]] virtual std::string executable_path() = 0;
    // Ends the process at once with `code`: no destructor runs, nothing is saved (the update
    // installer is taking the program's place). Returns only on the test stand-in.
    virtual void exit_process(int code) { std::_Exit(code); }

    // ---- end of the user's session ----
    // `handler` is called on the UI thread, at most once, when the system ends the user's session
    // (log-off, shutdown, restart; SIGTERM on Linux). It must carry out the client's exit steps
    // before it returns: where the system ends the process right after (Windows, on returning
    // from WM_ENDSESSION) no later frame comes. An empty handler stops the calls. Set before the
    // window opens; an end announced before a handler is set is handed to the first one.
    virtual void on_session_end(std::function<void()> handler) = 0;
    // Hands an announced session end that arrived outside the window's own messages (a signal on
    // Linux) to the handler. The shell calls it on the UI thread once per loop; where the window
    // procedure calls the handler itself (Windows) it does nothing.
    virtual void dispatch_session_end() {}
};

// The platform of the system the program was built for: LinuxPlatform or WindowsPlatform.
[[nodiscard]] std::unique_ptr<Platform> make_system_platform();

} // namespace tavrosel::platform
