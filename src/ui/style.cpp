#include "ui/style.h"

#include <optional>

#include "ui/fonts.h"

namespace tavrosel::ui {
namespace {

// The unscaled style (points); the context gets a copy scaled by the zoom.
std::optional<ImGuiStyle>& base_style() {
    static std::optional<ImGuiStyle> style;
    return style;
}

} // namespace

ImVec4 to_vec4(ImU32 colour) { return ImGui::ColorConvertU32ToFloat4(colour); }

void apply_visual_style() {
    ImGuiStyle style;
    ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = to_vec4(palette::NAVY);
    c[ImGuiCol_WindowBg] = to_vec4(palette::WHITE);
    c[ImGuiCol_PopupBg] = to_vec4(palette::WHITE);
    c[ImGuiCol_ChildBg] = to_vec4(rgb(0xffffff, 0));
    c[ImGuiCol_Border] = to_vec4(palette::BORDER_GREY);
    c[ImGuiCol_Separator] = to_vec4(palette::BORDER_GREY);
    // Frames: check boxes, radio buttons and slider rails use the widget fill; text fields are
    // drawn on the extreme background (white) by the text field wrapper.
    c[ImGuiCol_FrameBg] = to_vec4(palette::WHITE);
    c[ImGuiCol_FrameBgHovered] = to_vec4(palette::LIGHT_FILL);
    c[ImGuiCol_FrameBgActive] = to_vec4(palette::BORDER_GREY);
    // A button without a fill of its own is drawn with the weak fill of its state.
    c[ImGuiCol_Button] = to_vec4(IDLE_LOOK.weak_fill);
    c[ImGuiCol_ButtonHovered] = to_vec4(HOVERED_LOOK.weak_fill);
    c[ImGuiCol_ButtonActive] = to_vec4(PRESSED_LOOK.weak_fill);
    c[ImGuiCol_Header] = to_vec4(palette::INDIGO_TINT);
    c[ImGuiCol_HeaderHovered] = to_vec4(palette::LIGHT_FILL);
    c[ImGuiCol_HeaderActive] = to_vec4(palette::BORDER_GREY);
    c[ImGuiCol_TextSelectedBg] = to_vec4(palette::INDIGO_TINT);
    c[ImGuiCol_NavHighlight] = to_vec4(palette::INDIGO);
    c[ImGuiCol_MenuBarBg] = to_vec4(palette::FAINT);
    c[ImGuiCol_ScrollbarBg] = to_vec4(palette::FAINT);

    style.WindowRounding = 16.0f;
    style.WindowBorderSize = 1.0f;
    style.ChildRounding = WIDGET_ROUNDING;
    style.FrameRounding = WIDGET_ROUNDING;
    style.GrabRounding = WIDGET_ROUNDING;
    style.PopupRounding = 6.0f;
    // Borders of frames are drawn by the wrappers, which know the state's border colour and width.
    style.FrameBorderSize = 0.0f;
    style.ItemSpacing = ImVec2(8.0f, 8.0f);
    style.FramePadding = ImVec2(12.0f, 7.0f);
    base_style() = style;
    rescale_visual_style(zoom());
}

void rescale_visual_style(float z) {
    if (!base_style() || ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    ImGuiStyle scaled = *base_style();
    scaled.ScaleAllSizes(z);
    ImGui::GetStyle() = scaled;
}

bool visual_style_installed() { return base_style().has_value(); }

} // namespace tavrosel::ui
