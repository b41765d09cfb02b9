#pragma once

// Scripted stand-in for the tests: every answer is a public field the test sets, every call is
// recorded in `calls` (one text per call, e.g. "set_topmost(1)") and in the typed fields below.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrosel::platform {

class FakePlatform : public Platform {
public:
    // ---- scripted answers ----
    bool single_instance_free = true; // acquire_single_instance answers this
    bool other_window_exists = false; // raise_window_by_title answers this
    bool window_open = true;          // own_window_open
    bool capture_exclusion_supported = true;
    bool minimized = false;
    bool focused = true;
    bool hook_installable = true;
    bool refuse_foreground = false; // bring_to_front is refused: the focus stays elsewhere
    bool alt = false;
    bool ctrl = false;
    int monitors = 1;
    std::optional<int> battery = std::nullopt;
    LocalTime time{};
    std::optional<std::string> dialog_result;
    Status spawn_result{};
    std::string exe_path;

    // ---- record ----
    std::vector<std::string> calls;
    std::string single_instance_name;
    std::string raised_title;
    bool maximized = false;
    bool topmost = false;
    bool capture_excluded = false;
    int front_requests = 0;
    int restore_requests = 0;
    KeyFilter hook_filter; // empty while no hook is installed
    int hook_installs = 0; // successful installations
    std::string dialog_title;
    std::string spawned_program;
    std::vector<std::string> spawned_args;
    std::function<void()> session_end_handler; // as set by on_session_end (not in `calls`)
    std::vector<int> exit_codes;               // exit_process records and returns

    // Feeds one key event through the installed filter as the system would. Returns whether it
    // was swallowed; without a hook nothing is swallowed.
    bool press(const KeyEvent& event);
    // The system ends the session: calls the handler as the real platforms do. False when none
    // is set.
    bool end_session();
    // Number of recorded calls whose text begins with `prefix`.
    [[nodiscard]] int count_calls(const std::string& prefix) const;
    // The recorded calls without the pure queries (window state, devices, event dispatch): what
    // the caller changed, in order.
    [[nodiscard]] std::vector<std::string> changes() const;

    void attach_window(GLFWwindow*) override {}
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
    bool install_keyboard_hook(KeyFilter filter) override;
    void remove_keyboard_hook() override;
    [[nodiscard]] bool keyboard_hook_installed() override;
    void dispatch_keyboard_events() override;
    [[nodiscard]] bool alt_down() override;
    [[nodiscard]] bool ctrl_down() override;
    [[nodiscard]] int monitor_count() override;
    [[nodiscard]] std::optional<int> battery_percent() override;
    [[nodiscard]] LocalTime local_time() override;
    std::optional<std::string> open_image_file_dialog(const std::string& title) override;
    Status spawn_detached(const std::string& program,
                          const std::vector<std::string>& args) override;
    [[nodiscard]] std::string executable_path() override;
    void exit_process(int code) override;
    void on_session_end(std::function<void()> handler) override;
};

} // namespace tavrosel::platform
