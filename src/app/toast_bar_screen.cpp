#include "app/toast_bar_screen.h"

#include <cmath>

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::app {
namespace {

constexpr float TOAST_TEXT_SIZE = 12.5f;
constexpr float TOAST_MARGIN = 8.0f;

} // namespace

float toast_bar_height() {
    return std::round(ui::font(TOAST_TEXT_SIZE)->FontSize + ui::px(2 * TOAST_MARGIN));
}

void draw_toast_bar(const Toast& toast, float height) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImU32 fill = toast.is_error ? ui::palette::RED : ui::palette::NAVY;
    if (ui::begin_panel("toast_bar", ImVec2(0, display.y - height), ImVec2(display.x, height), fill,
                        ImVec2(ui::px(12), ui::px(TOAST_MARGIN)), ImGuiWindowFlags_NoScrollbar)) {
        ui::text(toast.text, TOAST_TEXT_SIZE, ui::palette::WHITE);
    }
    ImGui::End();
}

} // namespace tavrosel::app
