#pragma once

// Draws the exit dialogs (leaving the program, leaving an exam) from their view model.

#include <string>

#include "lockdown/exit_dialogs.h"

namespace tavrosel::lockdown {

struct ExitDialogButtons {
    bool confirm = false; // the red button, or Enter in the password field
    bool cancel = false;
};

// One form of an exit dialog as a window titled `view.title`. `password` is bound to the masked
// field when the form has one; `error` is shown in red below it when not empty. `focus_password`
// gives the field the keyboard in this frame.
[[nodiscard]] ExitDialogButtons draw_exit_dialog(const ExitDialogView& view, std::string* password,
                                                 const std::string& error, bool focus_password);

} // namespace tavrosel::lockdown
