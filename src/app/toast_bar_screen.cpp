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
constexpr float BANNER_OFFSET = 8.0f; // points below the top of the page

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

void draw_busy_banner(const std::string& message, float top) {
    constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                       ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_AlwaysAutoResize;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(std::round(display.x / 2), top + ui::px(BANNER_OFFSET)),
                            ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::palette::WHITE);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::palette::BLUE_BORDER);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ui::px(10));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui::px(12), ui::px(10)));
    if (ImGui::Begin("busy_banner", nullptr, FLAGS)) {
        ui::spinner(7, ui::palette::BLUE);
        ImGui::SameLine();
        ui::text(message, TOAST_TEXT_SIZE, ui::palette::BLUE);
    }
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

} // namespace tavrosel::app
