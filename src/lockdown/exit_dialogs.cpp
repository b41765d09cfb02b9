#include "lockdown/exit_dialogs.h"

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

namespace {

// While the proctor's lock holds, only the emergency password lets the exit through, and it
// leaves an override behind for the lab components. Returns false when the exit is refused.
bool pass_exit_lock(bool lock_active, std::string_view password, std::string_view server_hash,
                    const char* reason, std::uint64_t now_ms, std::vector<ExitAction>& actions) {
    if (!lock_active) {
        return true;
    }
    if (!verify_emergency_password(password, server_hash)) {
        actions.emplace_back(ShowError{WRONG_PASSWORD_TEXT});
        return false;
    }
    actions.emplace_back(WriteOverride{reason, now_ms + OVERRIDE_DURATION_MS});
    return true;
}

} // namespace

std::vector<ExitAction> confirm_exit_app(bool lock_active, std::string_view password,
                                         std::string_view server_hash, std::uint64_t now_ms) {
    std::vector<ExitAction> actions;
    if (!pass_exit_lock(lock_active, password, server_hash, OVERRIDE_REASON_APP_EXIT, now_ms,
                        actions)) {
        return actions;
    }
    actions.emplace_back(CloseDialog{});
    actions.emplace_back(KioskOff{});
    actions.emplace_back(RemoveActiveSession{});
    actions.emplace_back(CloseWindow{});
    return actions;
}

std::vector<ExitAction> confirm_exit_exam(bool lock_active, std::string_view password,
                                          std::string_view server_hash, std::uint64_t now_ms) {
    std::vector<ExitAction> actions;
    if (!pass_exit_lock(lock_active, password, server_hash, OVERRIDE_REASON_EXAM_EXIT, now_ms,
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
    if (lock_active) {
        return "Proctor Exit-Lock: TERKUNCI";
    }
    return reachable ? "Proctor Admin: Terhubung (Bebas Keluar)" : "Proctor Admin: Tidak aktif";
}

} // namespace tavrosel::lockdown
