/*
 * Checks, at most once per interval, whether the exam window is still in front, repairs it through
 * the platform that KioskGuard holds and adds each loss to that guard's counter. Nothing is
 * checked until the guard has armed its hook. Apart from that, stateless helpers turn the system's
 * monitor count into a decision on starting an exam, with the popup text for a refusal.
 */
#include "lockdown/focus_guard.h"

#include <algorithm>

#include "storage/activity_log.h"

namespace tavrosel::lockdown {

FocusGuard::FocusGuard(KioskGuard& kiosk, Clock::time_point created)
    : kiosk_(kiosk), last_check_(created) {}

bool FocusGuard::tick(Clock::time_point now) {
    // With the last check at 1000 ms, a frame at 1699 ms returns here and one at 1700 ms runs the
    // check.
    if (kiosk_.windowed() || !kiosk_.hook_active() || now - last_check_ < FOCUS_CHECK_INTERVAL) {
        return false;
    }
    (void)focus_check(now);
    return true;
}

bool FocusGuard::focus_check(Clock::time_point now) {
    // Stamped before the early returns, so a check that finds nothing wrong also restarts the
    // interval.
    last_check_ = now;
    if (!kiosk_.hook_active()) {
        return false;
    }
    if (!kiosk_.take_window()) {
        return false;
    }
    auto& platform = kiosk_.platform();
    const bool minimized = platform.window_minimized();
    const bool in_front = platform.window_focused();
    if (in_front && !minimized) {
        return false;
    }
    kiosk_.count_violation();
    if (minimized) {
        // A restore can bring the window back unmaximised, so maximising has to follow it.
        platform.restore_window();
        platform.set_maximized(true);
    }
    platform.set_topmost(true);
    // The system may refuse the foreground; the next check then counts again.
    platform.bring_to_front();
    storage::log_activity("SECURITY", FOCUS_LOSS_LOG_MESSAGE);
    return true;
}

int monitor_count(platform::Platform& platform) { return std::max(1, platform.monitor_count()); }

bool single_monitor(platform::Platform& platform) { return monitor_count(platform) < 2; }

std::string dual_monitor_message(int n) {
    return "Aplikasi mendeteksi " + std::to_string(n) +
           " monitor atau proyektor terhubung ke komputer ini.\n\nDemi keamanan ujian, harap "
           "cabut kabel HDMI/VGA monitor kedua sebelum memulai ujian.";
}

MonitorGate monitor_gate(platform::Platform& platform, bool windowed) {
    MonitorGate gate;
    gate.monitor_count = monitor_count(platform);
    // With two monitors and `windowed` set, this stays false although `proceed` remains true.
    gate.single_monitor = gate.monitor_count < 2;
    if (gate.single_monitor || windowed) {
        return gate;
    }
    gate.proceed = false;
    gate.popup = InfoPopupText{DUAL_MONITOR_TITLE, dual_monitor_message(gate.monitor_count)};
    return gate;
}

} // namespace tavrosel::lockdown
