/*
 * Draws the completion card for one ImGui frame and reports whether its button was activated.
 * Nothing is kept between calls: the caller draws it again each frame and acts on the returned
 * flag.
 */
#include "gform/google_form_done_screen.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::gform {

using ui::px;
using ui::rgb;

GoogleFormDoneActions draw_google_form_done(std::string_view title, std::string_view message) {
    GoogleFormDoneActions actions;
    // The same card as the CBT result: a centred column of 340 to 500 points.
    const float avail = ImGui::GetContentRegionAvail().x / ui::zoom();
    // Worked in unscaled points: 600 available gives 500, 400 gives 368, and 300 still gives 340.
    const float width = std::clamp(avail - 32.0f, 340.0f, 500.0f);
    ImGui::Dummy(ImVec2(0, px(44)));
    // The max stops a card wider than the space from being shifted left of the cursor.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - width) / 2) * ui::zoom());

    ui::BoxStyle card;
    card.fill = ui::palette::WHITE;
    card.border = ui::palette::BORDER_GREY;
    card.rounding = 16;
    card.margin_x = 24;
    card.margin_y = 24;
    card.width = width;
    ui::begin_box(card);
    // The two 24-point side margins are taken off.
    const float inner = width - 48;
    {
        // Centred over the card's content, as the CBT result's check.
        const ImVec2 at(ImGui::GetCursorScreenPos().x + std::max(0.0f, px(inner - 56) / 2),
                        ImGui::GetCursorScreenPos().y);
        // The draw list does not move the layout cursor, so this reserves the row, which is why
        // the position was read first.
        ImGui::Dummy(ImVec2(px(inner), px(56)));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 centre(at.x + px(28), at.y + px(28));
        dl->AddCircleFilled(centre, px(28), ui::palette::GREEN_TINT, 48);
        ui::paint_text_centered(dl, centre, "\u2713", 24.0f, ui::palette::GREEN);
    }
    ui::space(10);
    ui::text_wrapped(std::string(title) + " \u2014 Terkirim", 19.0f, ui::palette::NAVY, inner);
    ui::space(6);
    ui::text_wrapped(message, 13.0f, ui::palette::SLATE, inner);
    ui::space(18);
    actions.go_home =
        ui::filled_button("Kembali ke Menu Utama", ui::palette::NAVY, ui::palette::WHITE);
    ui::end_box();
    return actions;
}

} // namespace tavrosel::gform
