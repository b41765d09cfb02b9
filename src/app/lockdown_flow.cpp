// ExamApp's side of the lockdown: the exam session, the guards the frame consults and the two exit
// dialogs.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <imgui.h>

#include "app/exam_app.h"
#include "lockdown/exit_dialog_screen.h"
#include "lockdown/exit_dialogs.h"
#include "lockdown/exit_lock.h"
#include "lockdown/focus_guard.h"
#include "lockdown/kiosk_guard.h"

namespace tavrosel::app {

// The destructor body runs before the members are destroyed, so the guards still exist while the
// handler is replaced by an empty one.
ExamApp::~ExamApp() {
    // The platform outlives the app; no handler may point at a destroyed one.
    platform_->on_session_end({});
}

void ExamApp::make_lockdown_guards() {
    if (!exit_lock_) {
        exit_lock_ = std::make_shared<lockdown::ExitLockState>();
    }
    kiosk_ = std::make_unique<lockdown::KioskGuard>(*platform_, windowed,
                                                    [clock = clock_] { return clock->unix_ms(); });
    focus_ = std::make_unique<lockdown::FocusGuard>(*kiosk_, clock_->now());
    password_attempts_ = std::make_unique<lockdown::PasswordAttempts>();
}

void ExamApp::kiosk_off() { kiosk_->kiosk_off(); }

void ExamApp::start_exam_session(const std::string& label) {
    kiosk_->start_exam_session(label, session_label);
}

std::uint32_t ExamApp::blocked_count() const { return kiosk_->blocked_count(); }

void ExamApp::draw_exit_dialog(bool app_dialog) {
    const bool locked = exit_lock_active();
    const lockdown::ExitDialogView view = app_dialog ? lockdown::exit_app_dialog_view(locked)
                                                     : lockdown::exit_exam_dialog_view(locked);
    std::string& password = app_dialog ? exit_dialogs.app.password : exit_dialogs.exam.password;
    std::string& error = app_dialog ? exit_dialogs.app.error : exit_dialogs.exam.error;
    ExitDialog& dialog = app_dialog ? exit_dialogs.app : exit_dialogs.exam;
    // The field takes the keyboard when the dialog opens, and when it appears in an open dialog
    // (the proctor locked the exit meanwhile).
    const bool field_was_shown = dialog.field_shown;
    const bool opening = opens_now(dialog.drawn_frame);
    dialog.field_shown = view.password_field;
    // Enter in the field gives up its focus; after a refusal it comes back for the next try.
    const bool focus = view.password_field && (opening || !field_was_shown || dialog.refocus);
    dialog.refocus = false;

    const lockdown::ExitDialogButtons pressed =
        lockdown::draw_exit_dialog(view, &password, error, focus);

    std::vector<lockdown::ExitAction> actions;
    if (pressed.confirm) {
        const std::uint64_t now_ms = clock_->unix_ms();
        const lockdown::PasswordCheck check{password, exit_password_hash, *password_attempts_,
                                            clock_->now()};
        actions = app_dialog ? lockdown::confirm_exit_app(locked, check, now_ms)
                             : lockdown::confirm_exit_exam(locked, check, now_ms);
    } else if (pressed.cancel) {
        actions = lockdown::cancel_exit_dialog();
    }

    for (lockdown::ExitAction& action : actions) {
        std::visit(
            [&](auto&& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, lockdown::CloseDialog>) {
                    (app_dialog ? exit_dialogs.app.open : exit_dialogs.exam.open) = false;
                    password.clear();
                    error.clear();
                } else if constexpr (std::is_same_v<A, lockdown::ShowError>) {
                    error = std::move(a.text);
                    dialog.refocus = true;
                } else if constexpr (std::is_same_v<A, lockdown::WriteOverride>) {
                    lockdown::write_override_until(a.reason, a.override_until_ms);
                } else if constexpr (std::is_same_v<A, lockdown::KioskOff>) {
                    kiosk_off();
                } else if constexpr (std::is_same_v<A, lockdown::RemoveActiveSession>) {
                    persistence_->remove_active_session();
                } else if constexpr (std::is_same_v<A, lockdown::CloseWindow>) {
                    close_window_ = true;
                } else if constexpr (std::is_same_v<A, lockdown::ReturnHome>) {
                    return_home(); // closes the exit-exam dialog and empties its texts
                } else {
                    static_assert(std::is_same_v<A, lockdown::LogActivity>, "unhandled action");
                    persistence_->log_activity(a.category, a.message);
                }
            },
            action);
    }
}

} // namespace tavrosel::app
