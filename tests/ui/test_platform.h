/*
 * Answers platform queries from three public fields or from constants, so a UI test sees the same
 * machine state on every run and touches no real window, hook or process.
 */
#pragma once

// A scripted Platform for the UI tests (monitors, battery, clock); the window and hook calls are
// accepted and ignored. Stands in until the shared fake platform is available.

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrosel::testing {

class TestPlatform final : public platform::Platform {
public:
    // Read afresh on each monitor_count() call, so a test can change it between frames.
    int monitors = 1;
    std::optional<int> battery = std::nullopt;
    platform::LocalTime time{9, 5};

    bool acquire_single_instance(const std::string&) override { return true; }
    bool raise_window_by_title(const std::string&) override { return false; }
    void set_maximized(bool) override {}
    void set_topmost(bool) override {}
    // False reports that the exclusion did not take effect, whichever value was requested.
    bool set_capture_excluded(bool) override { return false; }
    bool own_window_open() override { return true; }
    bool window_minimized() override { return false; }
    bool window_focused() override { return true; }
    void restore_window() override {}
    void bring_to_front() override {}
    // The filter is dropped and never called; false here agrees with keyboard_hook_installed(),
    // which stays false.
    bool install_keyboard_hook(platform::KeyFilter) override { return false; }
    void remove_keyboard_hook() override {}
    bool keyboard_hook_installed() override { return false; }
    bool alt_down() override { return false; }
    bool ctrl_down() override { return false; }
    int monitor_count() override { return monitors; }
    std::optional<int> battery_percent() override { return battery; }
    platform::LocalTime local_time() override { return time; }
    std::optional<std::string> open_image_file_dialog(const std::string&) override {
        return std::nullopt;
    }
    // Launches nothing and fails for every program, so callers get their error path.
    Status spawn_detached(const std::string&, const std::vector<std::string>&) override {
        return Error{"tidak didukung dalam tes"};
    }
    std::string executable_path() override { return {}; }
};

} // namespace tavrosel::testing
