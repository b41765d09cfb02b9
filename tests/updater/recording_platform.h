/*
 * Lets code that starts processes run in a test without starting any. spawn_detached keeps the
 * program and arguments for later inspection and returns a status the test can preset, so a failed
 * start can be played too. The other overrides keep no state: they describe one monitor, no
 * battery, and an open, focused window that is not minimized.
 */
#pragma once

// A Platform that records process starts and answers everything else with a neutral value.

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrosel::testing {

class RecordingPlatform : public platform::Platform {
public:
    struct Spawn {
        std::string program;
        std::vector<std::string> args;
    };

    // The result of every spawn_detached call; success unless set.
    Status spawn_result;
    std::vector<Spawn> spawns;

    bool acquire_single_instance(const std::string&) override { return true; }
    bool raise_window_by_title(const std::string&) override { return false; }
    void set_maximized(bool) override {}
    void set_topmost(bool) override {}
    bool set_capture_excluded(bool) override { return false; }
    bool own_window_open() override { return true; }
    bool window_minimized() override { return false; }
    bool window_focused() override { return true; }
    void restore_window() override {}
    void bring_to_front() override {}
    // Refuses the hook, which agrees with keyboard_hook_installed() also returning false.
    bool install_keyboard_hook(platform::KeyFilter) override { return false; }
    void remove_keyboard_hook() override {}
    bool keyboard_hook_installed() override { return false; }
    bool alt_down() override { return false; }
    bool ctrl_down() override { return false; }
    int monitor_count() override { return 1; }
    std::optional<int> battery_percent() override { return std::nullopt; }
    platform::LocalTime local_time() override { return {}; }
    std::optional<std::string> open_image_file_dialog(const std::string&) override {
        return std::nullopt;
    }
    Status spawn_detached(const std::string& program,
                          const std::vector<std::string>& args) override {
        // Recorded before the preset status is returned, so an attempt that is told it failed
        // still appears in `spawns`.
        spawns.push_back({program, args});
        return spawn_result;
    }
    std::string executable_path() override { return {}; }
};

} // namespace tavrosel::testing
