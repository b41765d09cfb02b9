#include "lockdown/kiosk_guard.h"

#include "storage/activity_log.h"
#include "storage/wall_clock.h"

namespace tavrosel::lockdown {

KeyVerdict hook_decision(const platform::KeyEvent& event, bool armed, AsyncModifiers async) {
    if (event.hook_code < 0 || !armed) {
        return KeyVerdict::Pass;
    }
    if (event.message != MSG_KEYDOWN && event.message != MSG_SYSKEYDOWN) {
        return KeyVerdict::Pass; // releases always pass, so no key is left stuck down
    }
    // Only the low 16 bits are matched: 0x1005B counts as 0x5B, the left Windows key.
    const std::uint32_t vk = event.vk_code & 0xFFFFu;
    const bool alt = (event.flags & FLAG_ALTDOWN) != 0 || async.alt;
    const bool ctrl = async.ctrl;

    switch (vk) {
    case VK_LWIN_KEY:
    case VK_RWIN_KEY:
    case VK_APPS_KEY:
    case VK_F11_KEY:
    case VK_F12_KEY:
    case VK_SNAPSHOT_KEY:
        return KeyVerdict::Swallow;
    case VK_TAB_KEY:
    case VK_F4_KEY:
        // Tab with flags 0x20 is swallowed; with flags 0 and `async.alt` false it passes, so it
        // still moves between fields.
        return alt ? KeyVerdict::Swallow : KeyVerdict::Pass;
    case VK_ESCAPE_KEY:
        // Ctrl+Esc opens the Start menu and Alt+Esc switches windows; Esc alone stays usable.
        return (alt || ctrl) ? KeyVerdict::Swallow : KeyVerdict::Pass;
    default:
        return KeyVerdict::Pass;
    }
}

KioskGuard::KioskGuard(platform::Platform& platform, bool windowed, WallClockMs clock)
    : platform_(platform), windowed_(windowed), clock_(std::move(clock)) {
    // An empty clock, the default argument, is replaced here so that start_exam_session can call
    // it unconditionally.
    if (!clock_) {
        clock_ = [] { return storage::now_unix_ms(); };
    }
}

KioskGuard::~KioskGuard() {
    // The platform would otherwise keep calling a filter that points into this object.
    if (hook_installed_.exchange(false)) {
        platform_.remove_keyboard_hook();
    }
}

void KioskGuard::start_exam_session(std::string_view label, std::string& session_label) {
    session_label = std::string(label);
    // Reset before the lockdown goes on, so a key swallowed right after arming counts for the new
    // session.
    blocked_count_.store(0);
    (void)write_active_session(label, clock_());
    if (!windowed_) {
        kiosk_on();
    }
    storage::log_activity("EXAM_START", "Sesi ujian dimulai (" + std::string(label) + ")");
}

void KioskGuard::kiosk_on() {
    if (windowed_) {
        return;
    }
    // Stays set even if the installation below fails, so the focus checks run without a hook.
    hook_active_.store(true);
    if (!hook_installed_.load()) {
        const bool installed = platform_.install_keyboard_hook(
            [this](const platform::KeyEvent& event) { return on_key_event(event); });
        hook_installed_.store(installed);
    }
    window_held_.store(true);
    platform_.set_maximized(true);
    platform_.set_topmost(true);
    // Unsupported capture exclusion (old Windows, Linux) leaves the window capturable; the rest of
    // the lockdown still holds.
    (void)platform_.set_capture_excluded(true);
}

void KioskGuard::kiosk_off() {
    hook_active_.store(false);
    // The exchange reads and clears the flag in one step, so a repeated call or the destructor
    // does not remove the hook again.
    if (hook_installed_.exchange(false)) {
        platform_.remove_keyboard_hook();
    }
    if (window_held_.exchange(false)) {
        platform_.set_topmost(false);
        (void)platform_.set_capture_excluded(false);
    }
}

bool KioskGuard::take_window() {
    // The focus check puts the window on top after this; the mark makes kiosk_off release it.
    window_held_.store(true);
    return true;
}

bool KioskGuard::on_key_event(const platform::KeyEvent& event) {
    const AsyncModifiers async{platform_.alt_down(), platform_.ctrl_down()};
    if (hook_decision(event, hook_active_.load(), async) == KeyVerdict::Swallow) {
        blocked_count_.fetch_add(1);
        return true;
    }
    return false;
}

} // namespace tavrosel::lockdown
