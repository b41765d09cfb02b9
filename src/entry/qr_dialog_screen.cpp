#include "entry/qr_dialog_screen.h"

#include <imgui.h>

#include "entry/qr_decoder.h"
#include "ui/widgets.h"

namespace tavrosel::entry {

QrDialogActions draw_qr_dialog(const std::string& message) {
    QrDialogActions actions;
    // Fitted to its content in every frame: the messages differ in length while it is open.
    if (ui::begin_window(QR_DIALOG_TITLE, 440, true)) {
        // The dark box fills the window's width, up to its right margin.
        const float width = ImGui::GetContentRegionAvail().x / ui::zoom();
        ui::BoxStyle box;
        box.fill = ui::palette::INK;
        box.border_width = 0.0f;
        box.rounding = 18.0f;
        box.margin_x = 12.0f;
        box.margin_y = 12.0f;
        box.width = width;
        ui::begin_box(box);
        ui::space(22);
        ui::text(QR_DIALOG_HEADING, 14.0f, ui::palette::WHITE);
        ui::space(6);
        ui::text_wrapped(message, 12.0f, ui::palette::INK_TEXT, width - 2 * box.margin_x);
        ui::end_box();
        actions.type_token =
            ui::filled_button("Ketik Token", ui::palette::NAVY, ui::palette::WHITE);
        ImGui::SameLine();
        actions.choose_file =
            ui::filled_button("Pilih Gambar QR", ui::palette::BLUE, ui::palette::WHITE);
        ImGui::SameLine();
        actions.cancel = ui::button("Batal");
    }
    ui::end_window();
    return actions;
}

} // namespace tavrosel::entry
