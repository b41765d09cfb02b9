#pragma once

// The focus check that pulls the exam window back, and the monitor gate of the entry submission.

#include <chrono>
#include <optional>
#include <string>

#include "lockdown/kiosk_guard.h"
#include "platform/platform.h"

namespace tavrosel::lockdown {

inline constexpr std::chrono::milliseconds FOCUS_CHECK_INTERVAL{700};
inline constexpr const char* FOCUS_LOSS_LOG_MESSAGE =
    "Kehilangan fokus layar saat ujian (dikembalikan).";

// Runs the focus check for the frame. Counts follow the checks, not the events: a loss that one
// check repairs counts once, a loss that persists counts at every check. UI thread.
class FocusGuard {
public:
    using Clock = std::chrono::steady_clock;

    // The check spacing is measured from `created` (the application's creation).
    FocusGuard(KioskGuard& kiosk, Clock::time_point created);

    // The frame's step: runs `focus_check` when not windowed, the hook is armed and at least
    // 0.7 s have passed since the last check. Returns whether a check ran.
    bool tick(Clock::time_point now);
    // The check itself: when the window is minimised or not in front, counts a violation, shows
    // it maximised, puts it on top, brings it to the front and logs "SECURITY". Returns whether
    // a loss was counted.
    bool focus_check(Clock::time_point now);

    [[nodiscard]] Clock::time_point last_check() const { return last_check_; }

private:
    KioskGuard& kiosk_;
    Clock::time_point last_check_;
};

// The number of monitors the system reports; 0 counts as 1.
[[nodiscard]] int monitor_count(platform::Platform& platform);
[[nodiscard]] bool single_monitor(platform::Platform& platform);

inline constexpr const char* DUAL_MONITOR_TITLE = "Terdeteksi Layar Ganda";
// The popup text for `n` monitors.
[[nodiscard]] std::string dual_monitor_message(int n);

struct InfoPopupText {
    std::string title;
    std::string message;
};

struct MonitorGate {
    bool single_monitor = true; // read anew; the caller stores it in the application state
    int monitor_count = 1;
    bool proceed = true; // false: the submission stops, nothing is resolved or logged
    std::optional<InfoPopupText> popup; // set when the submission stops
};

// The first step of every entry submission: a second monitor or projector stops it unless the
// client runs windowed.
[[nodiscard]] MonitorGate monitor_gate(platform::Platform& platform, bool windowed);

} // namespace tavrosel::lockdown
