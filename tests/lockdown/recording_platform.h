#pragma once

// A small scripted Platform for the lockdown tests: every window and hook call is recorded, and
// key events can be fed to the installed filter as the system would.

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrosel::testing {

class RecordingPlatform : public platform::Platform {
public:
    // Script
    bool hook_install_succeeds = true;
    bool alt = false;
    bool ctrl = false;
    bool minimized = false;
    bool focused = true;
    int monitors = 1;
    // When true, bring_to_front is refused (focus stays elsewhere).
    bool refuse_foreground = false;

    // Record
    std::vector<std::string> calls;
    int hook_installs = 0;

    // Feeds one event to the installed filter; an event with no hook installed passes.
    bool press(const platform::KeyEvent& event) { return filter_ ? filter_(event) : false; }
    [[nodiscard]] bool has_filter() const { return static_cast<bool>(filter_); }

    bool acquire_single_instance(const std::string&) override { return true; }
    bool raise_window_by_title(const std::string&) override { return false; }

    void set_maximized(bool on) override { calls.push_back(on ? "maximize" : "unmaximize"); }
    void set_topmost(bool on) override { calls.push_back(on ? "topmost" : "notopmost"); }
    bool set_capture_excluded(bool on) override {
        calls.push_back(on ? "capture_excluded" : "capture_allowed");
        return false; // like Linux and old Windows
    }
    bool own_window_open() override { return true; }
    bool window_minimized() override { return minimized; }
    bool window_focused() override { return focused; }
    void restore_window() override {
        calls.push_back("restore");
        minimized = false;
    }
    void bring_to_front() override {
        calls.push_back("front");
        if (!refuse_foreground) {
            focused = true;
        }
    }

    bool install_keyboard_hook(platform::KeyFilter filter) override {
        calls.push_back("install_hook");
        if (!hook_install_succeeds) {
            return false;
        }
        ++hook_installs;
        filter_ = std::move(filter);
        return true;
    }
    void remove_keyboard_hook() override {
        calls.push_back("remove_hook");
        filter_ = nullptr;
    }
    bool keyboard_hook_installed() override { return static_cast<bool>(filter_); }
    bool alt_down() override { return alt; }
    bool ctrl_down() override { return ctrl; }

    int monitor_count() override { return monitors; }
    std::optional<int> battery_percent() override { return std::nullopt; }
    platform::LocalTime local_time() override { return {}; }
    std::optional<std::string> open_image_file_dialog(const std::string&) override {
        return std::nullopt;
    }
    Status spawn_detached(const std::string&, const std::vector<std::string>&) override {
        return Error{"not scripted"};
    }
    std::string executable_path() override { return {}; }

private:
    platform::KeyFilter filter_;
};

} // namespace tavrosel::testing
