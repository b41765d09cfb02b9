#pragma once

// The exam lockdown: maximised topmost window hidden from capture, and a low-level keyboard hook
// that swallows the task-switching and screenshot keys. Every swallowed key and every focus
// restoration counts as a violation in `blocked_count`.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "lockdown/exit_lock.h"
#include "platform/platform.h"

namespace tavrosel::lockdown {

// ---- the hook procedure's decision ----

// Windows message and key codes as the low-level hook reports them.
inline constexpr std::uint32_t MSG_KEYDOWN = 0x0100;
inline constexpr std::uint32_t MSG_KEYUP = 0x0101;
inline constexpr std::uint32_t MSG_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t MSG_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t FLAG_ALTDOWN = 0x20; // LLKHF_ALTDOWN

inline constexpr std::uint32_t VK_TAB_KEY = 0x09;
inline constexpr std::uint32_t VK_ESCAPE_KEY = 0x1B;
inline constexpr std::uint32_t VK_SNAPSHOT_KEY = 0x2C; // Print Screen
inline constexpr std::uint32_t VK_LWIN_KEY = 0x5B;
inline constexpr std::uint32_t VK_RWIN_KEY = 0x5C;
inline constexpr std::uint32_t VK_APPS_KEY = 0x5D;
inline constexpr std::uint32_t VK_F4_KEY = 0x73;
inline constexpr std::uint32_t VK_F11_KEY = 0x7A;
inline constexpr std::uint32_t VK_F12_KEY = 0x7B;

enum class KeyVerdict { Pass, Swallow };

// Alt and Ctrl as GetAsyncKeyState reports them at the moment of the event.
struct AsyncModifiers {
    bool alt = false;
    bool ctrl = false;
};

// The hook procedure's decision, free of any platform call. `armed` is `hook_active`. Only
// key-downs (plain or system) can be swallowed; a negative hook code or a disarmed hook passes
// everything. Alt counts as held when the event's flags say so or, failing that, `async.alt`.
[[nodiscard]] KeyVerdict hook_decision(const platform::KeyEvent& event, bool armed,
                                       AsyncModifiers async);

// ---- the guard ----

// One per process, owned by the application. Its four cells are atomics: the hook procedure
// reads them on the UI thread between messages, and the exam screen and the submission read the
// counter. The guard works on the client's own window through the platform, so "finding the
// window by its title" always succeeds here; the window cell records that the window has been
// put into the topmost band and must be released by `kiosk_off`.
class KioskGuard {
public:
    // `windowed`: the --windowed start-up flag; with it the lockdown is never switched on.
    KioskGuard(platform::Platform& platform, bool windowed, WallClockMs clock = {});
    ~KioskGuard(); // removes the hook if it is still installed
    KioskGuard(const KioskGuard&) = delete;
    KioskGuard& operator=(const KioskGuard&) = delete;

    // A new exam session (CBT exam loaded or Google Form opened): stores `label` into
    // `session_label`, resets the count, writes active_session.json (a failure is ignored),
    // switches the lockdown on unless windowed, and logs "EXAM_START".
    void start_exam_session(std::string_view label, std::string& session_label);

    // Arms the hook, installs it once (a failed installation is retried by the next call), and
    // maximises the window, puts it on top and excludes it from capture. Idempotent. Does
    // nothing in windowed mode.
    void kiosk_on();
    // Disarms and removes the hook, takes the window out of the topmost band and lets capture see
    // it again; the window stays maximised. Safe at any time; with nothing installed, no effect.
    void kiosk_off();

    // Violations of the current session (swallowed keys plus focus restorations).
    [[nodiscard]] std::uint32_t blocked_count() const { return blocked_count_.load(); }
    [[nodiscard]] bool hook_active() const { return hook_active_.load(); }
    [[nodiscard]] bool hook_installed() const { return hook_installed_.load(); }
    [[nodiscard]] bool windowed() const { return windowed_; }
    [[nodiscard]] platform::Platform& platform() { return platform_; }

    // For the focus check: adds one violation.
    void count_violation() { blocked_count_.fetch_add(1); }
    // For the focus check: the window cell, filled when it was empty. Returns whether the window
    // is known (always, for the client's own window).
    bool take_window();

    // What the installed hook runs for every key event: true swallows it (and counts it).
    bool on_key_event(const platform::KeyEvent& event);

private:
    platform::Platform& platform_;
    const bool windowed_;
    WallClockMs clock_;

    std::atomic<bool> hook_active_{false};
    std::atomic<bool> hook_installed_{false}; // stands for the hook handle
    std::atomic<bool> window_held_{false};    // stands for the window handle
    std::atomic<std::uint32_t> blocked_count_{0};
};

} // namespace tavrosel::lockdown
