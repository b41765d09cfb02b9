/*
 * Draws the card shown after a submission and reports whether the home button was pressed. The
 * wording and the optional score come from result_card(); this code only lays them out, centred in
 * the window.
 */
#include "cbt/cbt_result_screen.h"

#include <algorithm>

#include <imgui.h>

#include "cbt/cbt_view.h"
#include "ui/controls.h"
#include "ui/widgets.h"

namespace tavrosel::cbt {
namespace {

using ui::px;

} // namespace

CbtResultActions draw_cbt_result(const api::CbtSubmitResult& result) {
    CbtResultActions actions;
    const ResultCard card = result_card(result);
    const float avail = ImGui::GetContentRegionAvail().x / ui::zoom();
    // Leaves 16 units on each side within the limits: 450 available gives 418, 600 gives 500, and
    // 350 gives 340.
    const float width = std::clamp(avail - 32.0f, 340.0f, 500.0f);
    ui::space(44);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(px(avail - width) / 2, 0.0f));
    ui::CardStyle style;
    style.margin_x = 24;
    style.margin_y = 24;
    style.width = width;
    ui::begin_card(style);

    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The width without the two margins of 24, used to centre the circle.
    const float inner = px(width - 48);
    const ImVec2 centre(at.x + inner / 2, at.y + px(28));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(centre, px(28), ui::palette::GREEN_TINT, 32);
    ui::paint_text_centered(dl, centre, "\u2713", 22.0f, ui::palette::GREEN);
    // Painting on the draw list does not move the cursor, so this reserves the circle's height for
    // the text to start below it.
    ImGui::Dummy(ImVec2(inner, px(56)));
    ui::space(10);
    ui::text("Ujian CBT Selesai!", 19.0f, ui::palette::NAVY);
    ui::space(6);
    for (const std::string& line : card.lines) {
        ui::text_wrapped(line, 13.0f, ui::palette::SLATE);
    }
    if (card.score) {
        ui::space(10);
        ui::badge(*card.score, ui::palette::INDIGO_TINT, ui::palette::INDIGO_BORDER,
                  ui::palette::INDIGO, false);
    }
    ui::space(18);
    actions.home =
        ui::filled_button("Kembali ke Menu Utama", ui::palette::NAVY, ui::palette::WHITE);
    ui::end_card();
    return actions;
}

} // namespace tavrosel::cbt
