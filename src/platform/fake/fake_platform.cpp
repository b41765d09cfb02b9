#include "platform/fake/fake_platform.h"

#include <utility>

namespace tavrosel::platform {

namespace {
std::string flag(bool on) { return on ? "1" : "0"; }
} // namespace

bool FakePlatform::press(const KeyEvent& event) {
    if (!hook_filter) {
        return false;
    }
    // With KioskGuard's filter installed, true also means that the guard's violation counter went
    // up by one.
    return hook_filter(event);
}

bool FakePlatform::end_session() {
    if (!session_end_handler) {
        return false;
    }
    // A copy: the handler may set another one (or none) while it runs.
    const std::function<void()> handler = session_end_handler;
    handler();
    return true;
}

// Registering an empty handler clears the old one, after which end_session returns false.
void FakePlatform::on_session_end(std::function<void()> handler) {
    session_end_handler = std::move(handler);
}

int FakePlatform::count_calls(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) {
        // "set_topmost(" matches both "set_topmost(1)" and "set_topmost(0)"; an empty prefix
        // matches every call, and a text shorter than the prefix never matches.
        if (c.compare(0, prefix.size(), prefix) == 0) {
            ++n;
        }
    }
    return n;
}

std::vector<std::string> FakePlatform::changes() const {
    // Compared with the whole recorded text, so a new query must be listed here or it appears as a
    // change. Calls recorded with arguments are kept.
    static const char* const QUERIES[] = {
        "own_window_open", "window_minimized", "window_focused",          "monitor_count",
        "battery_percent", "local_time",       "dispatch_keyboard_events"};
    std::vector<std::string> out;
    for (const auto& c : calls) {
        bool query = false;
        for (const char* q : QUERIES) {
            query = query || c == q;
        }
        if (!query) {
            out.push_back(c);
        }
    }
    return out;
}

bool FakePlatform::acquire_single_instance(const std::string& name) {
    calls.push_back("acquire_single_instance(" + name + ")");
    single_instance_name = name;
    return single_instance_free;
}

bool FakePlatform::raise_window_by_title(const std::string& title) {
    calls.push_back("raise_window_by_title(" + title + ")");
    raised_title = title;
    return other_window_exists;
}

bool FakePlatform::own_window_open() {
    calls.emplace_back("own_window_open");
    return window_open;
}

void FakePlatform::set_maximized(bool on) {
    calls.push_back("set_maximized(" + flag(on) + ")");
    if (window_open) {
        maximized = on;
        if (on) {
            // Maximising ends the minimised state; switching it off leaves `minimized` as it was.
            minimized = false;
        }
    }
}

void FakePlatform::set_topmost(bool on) {
    calls.push_back("set_topmost(" + flag(on) + ")");
    if (window_open) {
        topmost = on;
    }
}

bool FakePlatform::set_capture_excluded(bool on) {
    calls.push_back("set_capture_excluded(" + flag(on) + ")");
    // A refusal leaves `capture_excluded` as it was, also when the request was to switch it off.
    if (!window_open || !capture_exclusion_supported) {
        return false;
    }
    capture_excluded = on;
    return true;
}

bool FakePlatform::window_minimized() {
    calls.emplace_back("window_minimized");
    return window_open && minimized;
}

bool FakePlatform::window_focused() {
    calls.emplace_back("window_focused");
    // A closed window is neither focused nor minimised, so the focus check counts a loss but skips
    // the restore.
    return window_open && focused;
}

void FakePlatform::restore_window() {
    calls.emplace_back("restore_window");
    ++restore_requests;
    if (window_open) {
        minimized = false;
        // Makes the order of calls visible: restore then maximise ends maximised, the reverse does
        // not.
        maximized = false;
    }
}

void FakePlatform::bring_to_front() {
    calls.emplace_back("bring_to_front");
    ++front_requests;
    // A refused request is still counted in `front_requests` but leaves `focused` false, so three
    // armed focus checks in a row count three violations.
    if (window_open && !refuse_foreground) {
        focused = true;
    }
}

bool FakePlatform::install_keyboard_hook(KeyFilter filter) {
    calls.emplace_back("install_keyboard_hook");
    // A failed installation keeps any filter already set and does not raise `hook_installs`.
    if (!hook_installable) {
        return false;
    }
    hook_filter = std::move(filter);
    ++hook_installs;
    return true;
}

void FakePlatform::remove_keyboard_hook() {
    calls.emplace_back("remove_keyboard_hook");
    // Dropping the filter is the whole removal: press then swallows nothing and
    // keyboard_hook_installed turns false.
    hook_filter = nullptr;
}

bool FakePlatform::keyboard_hook_installed() { return static_cast<bool>(hook_filter); }

// Delivers no events; the filter runs only through press.
void FakePlatform::dispatch_keyboard_events() { calls.emplace_back("dispatch_keyboard_events"); }

bool FakePlatform::alt_down() { return alt; }
bool FakePlatform::ctrl_down() { return ctrl; }

int FakePlatform::monitor_count() {
    calls.emplace_back("monitor_count");
    return monitors;
}

std::optional<int> FakePlatform::battery_percent() {
    calls.emplace_back("battery_percent");
    return battery;
}

LocalTime FakePlatform::local_time() {
    calls.emplace_back("local_time");
    return time;
}

std::optional<std::string> FakePlatform::open_image_file_dialog(const std::string& title) {
    calls.push_back("open_image_file_dialog(" + title + ")");
    dialog_title = title;
    return dialog_result;
}

void FakePlatform::exit_process(int code) {
    calls.push_back("exit_process(" + std::to_string(code) + ")");
    exit_codes.push_back(code);
}

Status FakePlatform::spawn_detached(const std::string& program,
                                    const std::vector<std::string>& args) {
    calls.push_back("spawn_detached(" + program + ")");
    spawned_program = program;
    // The text in `calls` holds only the program, so arguments are read from here; they are stored
    // even when `spawn_result` is an error.
    spawned_args = args;
    return spawn_result;
}

std::string FakePlatform::executable_path() { return exe_path; }

} // namespace tavrosel::platform
