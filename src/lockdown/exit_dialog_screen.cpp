/*
 * Draws one exit dialog with ImGui for a single frame and hands back what was pressed in it. The
 * view decides the wording, the message style and whether a password field appears. The typed text
 * lives in the caller's string and nothing is remembered here between frames, so the function has
 * to be called again for each one.
 */
#include "lockdown/exit_dialog_screen.h"

#include <imgui.h>

#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::lockdown {
namespace {

constexpr float DIALOG_WIDTH = 420.0f;
constexpr float MESSAGE_WRAP = 380.0f;

ImU32 colour_of(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

} // namespace

ExitDialogButtons draw_exit_dialog(const ExitDialogView& view, std::string* password,
                                   const std::string& error, bool focus_password) {
    ExitDialogButtons pressed;
    // The error line comes and goes while the dialog is open: the height follows it, so the
    // buttons below stay in view.
    if (ui::begin_window(view.title, DIALOG_WIDTH, true)) {
        switch (view.message_style) {
        case MessageStyle::Slate:
            ui::text_wrapped(view.message, DIALOG_TEXT_POINTS, colour_of(DIALOG_TEXT_SLATE),
                             MESSAGE_WRAP);
            break;
        case MessageStyle::Red:
            ui::text_wrapped(view.message, ui::DEFAULT_TEXT_SIZE, colour_of(DIALOG_ERROR_RED),
                             MESSAGE_WRAP);
            break;
        case MessageStyle::Plain:
            ui::text_wrapped(view.message, ui::DEFAULT_TEXT_SIZE, 0, MESSAGE_WRAP);
            break;
        }
        // A view that asks for the field but comes with a null `password` is drawn without it, and
        // without the error line.
        if (view.password_field && password != nullptr) {
            ui::TextFieldOptions field;
            field.password = true;
            field.focus = focus_password;
            pressed.confirm = ui::text_field("exit_password", password, PASSWORD_HINT, field);
            if (!error.empty()) {
                // Wrapped: the pause after repeated wrong passwords says more than one line.
                ui::text_wrapped(error, ui::DEFAULT_TEXT_SIZE, colour_of(DIALOG_ERROR_RED),
                                 MESSAGE_WRAP);
            }
        }
        // The button call stands left of ||, so it still runs when Enter has already set
        // `confirm`; the other way round, short-circuiting would skip drawing the button in that
        // frame.
        pressed.confirm =
            ui::filled_button(view.confirm_label, ui::palette::RED, ui::palette::WHITE) ||
            pressed.confirm;
        ImGui::SameLine();
        pressed.cancel = ui::button(view.cancel_label);
    }
    ui::end_window();
    return pressed;
}

} // namespace tavrosel::lockdown
