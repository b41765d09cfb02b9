#pragma once

// The home screen's two typed entries ("Masuk dengan Token", "Masuk dengan URL") and the
// information popup with its "Mengerti" button. The fields edit the dialog's text in place, as
// ImGui's widgets do; what to do with the text is the caller's.

#include "app/exam_app.h"

namespace tavrosel::app {

struct EntryDialogActions {
    bool submit = false; // the button or Enter in the field
    bool cancel = false;
};

// `focus`: the field takes the keyboard in this frame (the dialog opens).
[[nodiscard]] EntryDialogActions draw_token_dialog(EntryDialogs::TextEntry& token, bool focus);
[[nodiscard]] EntryDialogActions draw_url_dialog(EntryDialogs::TextEntry& url, bool focus);
// True when "Mengerti" was pressed.
[[nodiscard]] bool draw_info_popup(const ui::InfoPopup& popup);

} // namespace tavrosel::app
