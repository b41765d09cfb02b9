#pragma once

// The two exit dialogs (leaving the program, leaving an exam) as data: what to show for the
// current lock state, and what a button press does. The frame draws the view and applies the
// returned actions; nothing here draws or touches files.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/clock.h"

namespace tavrosel::lockdown {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

inline constexpr Rgb DIALOG_TEXT_SLATE{30, 41, 59};
inline constexpr Rgb DIALOG_ERROR_RED{220, 38, 38};
inline constexpr float DIALOG_TEXT_POINTS = 13.0f;

inline constexpr const char* WRONG_PASSWORD_TEXT = "Sandi darurat salah.";
inline constexpr const char* PASSWORD_HINT = "Sandi darurat pengawas...";
inline constexpr const char* EXIT_LOCK_LABEL = "Exit-Lock";
inline constexpr const char* CANCEL_LABEL = "Batal";

// Activity-log category of a wrong emergency password (the typed text is never logged).
inline constexpr const char* PASSWORD_FAIL_CATEGORY = "EXIT_PASSWORD_FAIL";
// This many wrong passwords in a row pause further attempts for PASSWORD_PAUSE.
inline constexpr int PASSWORD_FAILS_BEFORE_PAUSE = 5;
inline constexpr std::chrono::seconds PASSWORD_PAUSE{30};

// Wrong emergency passwords in a row, over both exit dialogs (a guesser could switch between
// them). The fifth starts a pause in which no attempt is checked; after it, five more may be
// tried. A right password ends the run. Held by the UI thread; times from the monotonic clock.
class PasswordAttempts {
public:
    // While paused: "Terlalu banyak sandi salah. Coba lagi dalam {n} detik." with the whole
    // seconds left (at least 1); nothing otherwise.
    [[nodiscard]] std::optional<std::string> refusal(Clock::Instant now) const;
    // Counts a wrong password; returns its number in the run (1..5). The fifth starts the pause.
    int count_wrong(Clock::Instant now);
    void count_right() { in_a_row_ = 0; }

private:
    int in_a_row_ = 0;
    std::optional<Clock::Instant> paused_until_;
};

enum class MessageStyle {
    Slate, // dark slate, 13 points
    Red,   // error red
    Plain, // a plain label
};

// One form of a dialog. The confirm button is drawn red in every form.
struct ExitDialogView {
    std::string title;
    std::string message;
    MessageStyle message_style = MessageStyle::Plain;
    bool password_field = false; // masked, single line, full width, with PASSWORD_HINT
    std::string confirm_label;
    std::string cancel_label = CANCEL_LABEL;
};

// The exit-app dialog for the lock state of this frame (the form follows the lock live).
[[nodiscard]] ExitDialogView exit_app_dialog_view(bool lock_active);
[[nodiscard]] ExitDialogView exit_exam_dialog_view(bool lock_active);

// ---- actions, applied by the frame in the order given ----

struct CloseDialog {}; // close this dialog and empty its password and error texts
struct ShowError {     // set the dialog's error text; the typed password stays
    std::string text;
};
struct WriteOverride { // write_override_until(reason, override_until_ms)
    std::string reason;
    std::uint64_t override_until_ms = 0;
};
struct KioskOff {};            // KioskGuard::kiosk_off
struct RemoveActiveSession {}; // delete active_session.json
struct CloseWindow {};         // tell the window shell to close the window
struct ReturnHome {};          // ExamApp::return_home (closes the exit-exam dialog itself)
struct LogActivity {           // append an activity-log entry
    std::string category;
    std::string message;
};

using ExitAction = std::variant<CloseDialog, ShowError, WriteOverride, KioskOff,
                                RemoveActiveSession, CloseWindow, ReturnHome, LogActivity>;

// The typed password and what it is checked with, while the lock holds.
struct PasswordCheck {
    std::string_view password;
    std::string_view server_hash;
    PasswordAttempts& attempts;
    Clock::Instant now; // monotonic, for the pause
};

// "Keluar" on the exit-app dialog. Under the lock the password is checked against the server
// hash (and the fallback); an accepted one writes the override and exits, a wrong one shows
// WRONG_PASSWORD_TEXT and is logged, and during a pause nothing is checked (the refusal is
// shown). Without the lock it exits at once. `now_ms` is Unix ms, for the override.
[[nodiscard]] std::vector<ExitAction> confirm_exit_app(bool lock_active, const PasswordCheck& check,
                                                       std::uint64_t now_ms);
// "Kembali ke Menu" / "Ya, Kembali ke Menu" on the exit-exam dialog, by the same rules; the
// exam's draft is kept.
[[nodiscard]] std::vector<ExitAction>
confirm_exit_exam(bool lock_active, const PasswordCheck& check, std::uint64_t now_ms);
// "Batal" on either dialog.
[[nodiscard]] std::vector<ExitAction> cancel_exit_dialog();

// A close request from the window shell: refused while the lock is active, and the exit-app
// dialog opens with empty password and error texts instead.
struct CloseRequestDecision {
    bool allow_close = true;
    bool open_exit_app_dialog = false;
};
[[nodiscard]] CloseRequestDecision on_close_request(bool lock_active);

// The small label next to the top bar's exit button; nothing while the lock is not active.
[[nodiscard]] std::optional<std::string> exit_button_lock_label(bool lock_active);
// The proctor line of the diagnostics window.
[[nodiscard]] std::string proctor_status_line(bool lock_active, bool reachable);

} // namespace tavrosel::lockdown
