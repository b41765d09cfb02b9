/*
 * Decides what the exit dialogs show and what their buttons lead to, as ordered lists of actions.
 * The view functions pick a form from the lock state; the confirm functions send the press through
 * pass_exit_lock, which either refuses with an error to show or lets the exit's own actions
 * follow. The only state that outlives a call is the PasswordAttempts reached through
 * PasswordCheck, so both dialogs count into one run when given the same object.
 */
#include "lockdown/exit_dialogs.h"

#include <algorithm>

#include "lockdown/exit_lock.h"

namespace tavrosel::lockdown {

ExitDialogView exit_app_dialog_view(bool lock_active) {
    ExitDialogView v;
    v.confirm_label = "Keluar";
    v.message_style = MessageStyle::Slate;
    if (lock_active) {
        v.title = "Akses Keluar Dikunci";
        v.message = "Mode Kunci Ujian (Exit-Lock) sedang diaktifkan oleh Pengawas.\n\nMasukkan "
                    "sandi darurat pengawas untuk menutup aplikasi:";
        v.password_field = true;
    } else {
        v.title = "Keluar Aplikasi";
        v.message = "Apakah Anda yakin ingin keluar dari aplikasi Tavrosel Exam SMKN 1 Pelandra?";
    }
    return v;
}

ExitDialogView exit_exam_dialog_view(bool lock_active) {
    ExitDialogView v;
    v.title = "Keluar dari Ujian";
    if (lock_active) {
        v.message = "Mode Exit-Lock Proktor sedang AKTIF. Masukkan sandi darurat pengawas untuk "
                    "kembali ke Menu Utama:";
        v.message_style = MessageStyle::Red;
        v.password_field = true;
        v.confirm_label = "Kembali ke Menu";
    } else {
        v.message = "Kembali ke Menu Utama? Draf jawaban lokal Anda tetap tersimpan.";
        v.message_style = MessageStyle::Plain;
        v.confirm_label = "Ya, Kembali ke Menu";
    }
    return v;
}

// Only reads: a pause that has run out gives no refusal but stays stored until count_wrong clears
// it. At the exact end instant the pause is already over.
std::optional<std::string> PasswordAttempts::refusal(Clock::Instant now) const {
    if (!paused_until_ || now >= *paused_until_) {
        return std::nullopt;
    }
    // Whole seconds, rounded up: "0 detik" is never shown while the pause still holds.
    const auto left = std::chrono::ceil<std::chrono::seconds>(*paused_until_ - now);
    return "Terlalu banyak sandi salah. Coba lagi dalam " +
           std::to_string(std::max<std::int64_t>(1, left.count())) + " detik.";
}

// With 5 as the limit, wrong passwords in a row return 1, 2, 3, 4, 5, and the fifth also sets the
// pause to end 30 seconds after `now`.
int PasswordAttempts::count_wrong(Clock::Instant now) {
    if (paused_until_ && now >= *paused_until_) {
        paused_until_.reset();
    }
    const int number = ++in_a_row_;
    if (number >= PASSWORD_FAILS_BEFORE_PAUSE) {
        // The run restarts now rather than when the pause ends, so the next wrong password after
        // it is number 1 again; `number` still holds the 5 that the caller tests.
        in_a_row_ = 0;
        paused_until_ = now + PASSWORD_PAUSE;
    }
    return number;
}

namespace {

// While the proctor's lock holds, only the emergency password lets the exit through, and it
// leaves an override behind for the lab components. Wrong ones are logged without the typed
// text (a proctor reads the log; the text may be close to the real password), and a run of them
// pauses the checks. Returns false when the exit is refused.
bool pass_exit_lock(bool lock_active, const PasswordCheck& check, const char* reason,
                    const char* dialog_name, std::uint64_t now_ms,
                    std::vector<ExitAction>& actions) {
    // The password and the attempts are left untouched here, and no override is written.
    if (!lock_active) {
        return true;
    }
    // Comes before the password check, so during a pause even the right password is refused, and
    // the attempt is neither counted nor logged.
    if (auto refused = check.attempts.refusal(check.now)) {
        actions.emplace_back(ShowError{std::move(*refused)});
        return false;
    }
    if (!verify_emergency_password(check.password, check.server_hash)) {
        const int number = check.attempts.count_wrong(check.now);
        std::string message = std::string("Sandi darurat salah pada dialog ") + dialog_name +
                              " (percobaan ke-" + std::to_string(number) + " berturut-turut).";
        std::string shown = WRONG_PASSWORD_TEXT;
        if (number >= PASSWORD_FAILS_BEFORE_PAUSE) {
            const std::string pause = std::to_string(PASSWORD_PAUSE.count()) + " detik";
            message += " Percobaan berikutnya ditolak selama " + pause + ".";
            shown += " Terlalu banyak percobaan: coba lagi dalam " + pause + ".";
        }
        actions.emplace_back(LogActivity{PASSWORD_FAIL_CATEGORY, std::move(message)});
        actions.emplace_back(ShowError{std::move(shown)});
        return false;
    }
    // Reached only when refusal gave nothing, so no pause is running and clearing the run is
    // enough.
    check.attempts.count_right();
    // Two clocks are in play: the pause uses the monotonic `check.now`, while this end time is in
    // Unix milliseconds because it goes into a file. A `now_ms` of 1000000 gives 1600000.
    actions.emplace_back(WriteOverride{reason, now_ms + OVERRIDE_DURATION_MS});
    return true;
}

} // namespace

std::vector<ExitAction> confirm_exit_app(bool lock_active, const PasswordCheck& check,
                                         std::uint64_t now_ms) {
    std::vector<ExitAction> actions;
    if (!pass_exit_lock(lock_active, check, OVERRIDE_REASON_APP_EXIT, "Keluar Aplikasi", now_ms,
                        actions)) {
        return actions;
    }
    actions.emplace_back(CloseDialog{});
    actions.emplace_back(KioskOff{});
    // Needed for the exit without a lock; under the lock, WriteOverride stands earlier in the list
    // and deletes the same file.
    actions.emplace_back(RemoveActiveSession{});
    actions.emplace_back(CloseWindow{});
    return actions;
}

std::vector<ExitAction> confirm_exit_exam(bool lock_active, const PasswordCheck& check,
                                          std::uint64_t now_ms) {
    std::vector<ExitAction> actions;
    if (!pass_exit_lock(lock_active, check, OVERRIDE_REASON_EXAM_EXIT, "Keluar dari Ujian", now_ms,
                        actions)) {
        return actions;
    }
    actions.emplace_back(ReturnHome{});
    return actions;
}

std::vector<ExitAction> cancel_exit_dialog() { return {CloseDialog{}}; }

CloseRequestDecision on_close_request(bool lock_active) {
    if (lock_active) {
        return {false, true};
    }
    return {true, false};
}

std::optional<std::string> exit_button_lock_label(bool lock_active) {
    if (!lock_active) {
        return std::nullopt;
    }
    return std::string(EXIT_LOCK_LABEL);
}

std::string proctor_status_line(bool lock_active, bool reachable) {
    // The lock is tested first because it can hold while the proctor is unreachable, on the
    // strength of a recent confirmation.
    if (lock_active) {
        return "Proctor Exit-Lock: TERKUNCI";
    }
    return reachable ? "Proctor Admin: Terhubung (Bebas Keluar)" : "Proctor Admin: Tidak aktif";
}

} // namespace tavrosel::lockdown
