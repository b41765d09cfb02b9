#include "app/entry_dialogs_screen.h"

#include <imgui.h>

#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::app {
namespace {

constexpr float INFO_POPUP_WIDTH = 400.0f;

} // namespace

EntryDialogActions draw_token_dialog(EntryDialogs::TextEntry& token, bool focus) {
    EntryDialogActions a;
    if (ui::begin_window("Masuk dengan Token", 420, true)) {
        ui::text("Masukkan Kode Ujian / Token yang diberikan pengawas:", ui::DEFAULT_TEXT_SIZE,
                 ui::palette::SLATE);
        ui::TextFieldOptions field;
        field.focus = focus;
        a.submit =
            ui::text_field("token_text", &token.text, "Contoh: CBT-UTS-1357 atau KQ73M", field);
        a.submit = ui::button("Mulai Ujian") || a.submit;
        ImGui::SameLine();
        a.cancel = ui::button("Batal");
    }
    ui::end_window();
    return a;
}

EntryDialogActions draw_url_dialog(EntryDialogs::TextEntry& url, bool focus) {
    EntryDialogActions a;
    if (ui::begin_window("Masuk dengan URL", 520, true)) {
        ui::text_wrapped("Masukkan URL Ujian lengkap (CBT Internal, Hub Sekolah, atau Google Form "
                         "publik):",
                         ui::DEFAULT_TEXT_SIZE, ui::palette::SLATE);
        ui::TextFieldOptions field;
        field.focus = focus;
        a.submit = ui::text_field("url_text", &url.text,
                                  "https://forms.gle/AbCdEf123 atau "
                                  "https://ujian.sekolah.sch.id/cbt/exam/UTS-1357",
                                  field);
        a.submit = ui::button("Buka Lembar Ujian") || a.submit;
        ImGui::SameLine();
        a.cancel = ui::button("Batal");
    }
    ui::end_window();
    return a;
}

bool draw_info_popup(const ui::InfoPopup& popup) {
    bool close = false;
    if (ui::begin_window(popup.title, INFO_POPUP_WIDTH, true)) {
        ui::text_wrapped(popup.message, ui::DEFAULT_TEXT_SIZE, ui::palette::SLATE);
        close = ui::button("Mengerti");
    }
    ui::end_window();
    return close;
}

} // namespace tavrosel::app
