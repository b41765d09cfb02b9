#pragma once

// The real platform for the product's users: Win32 as the behaviour names it. Every call runs on
// the UI thread; the low-level keyboard hook is installed from it, so the system calls the hook
// procedure on it too, between the messages its loop takes.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrosel::platform {

class WindowsPlatform : public Platform {
public:
    WindowsPlatform();
    ~WindowsPlatform() override; // removes the hook; the single-instance mutex goes last

    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    // Also puts a window procedure in front of GLFW's for the session's end, and puts GLFW's
    // back when the window is handed back (nullptr).
    void attach_window(GLFWwindow* window) override;
    // WM_QUERYENDSESSION is always answered TRUE; WM_ENDSESSION with TRUE calls `handler` inside
    // the window procedure, once, before the message returns. WM_ENDSESSION FALSE does nothing.
    void on_session_end(std::function<void()> handler) override;
    // An end that came while no handler was set, handed to the handler set since.
    void dispatch_session_end() override;

    // CreateMutexW with initial ownership; ERROR_ALREADY_EXISTS (another copy in this session)
    // or no mutex at all count as a second instance.
    bool acquire_single_instance(const std::string& name) override;
    // FindWindowW by exact title, SW_RESTORE, SetForegroundWindow.
    bool raise_window_by_title(const std::string& title) override;

    [[nodiscard]] bool own_window_open() override;
    void set_maximized(bool on) override;
    void set_topmost(bool on) override;
    // SetWindowDisplayAffinity with WDA_EXCLUDEFROMCAPTURE (Windows 10 2004 and later) or
    // WDA_NONE. False when the system refuses (older Windows, wine, no window).
    bool set_capture_excluded(bool on) override;
    [[nodiscard]] bool window_minimized() override;
    [[nodiscard]] bool window_focused() override;
    void restore_window() override;
    void bring_to_front() override;

    // WH_KEYBOARD_LL for the whole desktop. A key-down the filter swallows has its key-up
    // swallowed too: a window that saw no press must not see a release (Alt's release after a
    // swallowed Alt+Tab would open its menu). Only the key-down reaches the filter's count.
    bool install_keyboard_hook(KeyFilter filter) override;
    void remove_keyboard_hook() override;
    [[nodiscard]] bool keyboard_hook_installed() override;
    [[nodiscard]] bool alt_down() override;
    [[nodiscard]] bool ctrl_down() override;

    [[nodiscard]] int monitor_count() override;
    [[nodiscard]] std::optional<int> battery_percent() override;
    [[nodiscard]] LocalTime local_time() override;

    // GetOpenFileNameW, no owner window, the picture filters first.
    std::optional<std::string> open_image_file_dialog(const std::string& title) override;
    // CreateProcessW with CREATE_NO_WINDOW | DETACHED_PROCESS. The arguments are quoted by the
    // C runtime's rules, except `cmd.exe /c TEXT`, whose TEXT goes on the command line verbatim
    // (cmd.exe parses it itself; quoting would change the command).
    Status spawn_detached(const std::string& program,
                          const std::vector<std::string>& args) override;
    [[nodiscard]] std::string executable_path() override;

    // Defined in the .cpp; named here so the hook procedure there can reach it.
    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace tavrosel::platform
