/*
 * Draws a slider, a multi-line text field and a rule with ImGui. The slider's outline and probe
 * record both read ImGui's last-item state, so they follow the widget directly; the text field
 * relabels the record at the end of the probe's list.
 */
#include "ui/form_widgets.h"

#include <cfloat>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/fonts.h"
#include "ui/probe.h"
#include "ui/style.h"
#include "ui/text_area.h"

namespace tavrosel::ui {
namespace {

// Call this before another item is submitted, as the rectangle and hover state are those of
// ImGui's last item. The returned pointer lies inside the probe's vector and may dangle after the
// next push; it is null without a probe.
ProbeItem* record_last(WidgetKind kind, std::string_view label) {
    Probe* p = probe();
    if (p == nullptr) {
        return nullptr;
    }
    ProbeItem item;
    item.kind = kind;
    item.label = std::string(label);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    item.rect = {min.x, min.y, max.x, max.y};
    item.hovered = ImGui::IsItemHovered();
    if (ImGuiWindow* w = ImGui::GetCurrentWindowRead()) {
        item.window = w->Name;
    }
    p->items.push_back(std::move(item));
    return &p->items.back();
}

// The outline of the last item, like the text fields': the frames sit on the window's own white.
void outline_last_item() {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                        palette::IDLE_BORDER, ImGui::GetStyle().FrameRounding, 0,
                                        px(1.0f));
}

} // namespace

bool slider(std::string_view label, float* value, float min, float max) {
    // ImGui hides the text after "##" but still derives the widget's ID from it.
    const std::string id = "##" + std::string(label);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, palette::BORDER_GREY);
    ImGui::PushFont(font(DEFAULT_TEXT_SIZE));
    // AlwaysClamp holds a number typed with Ctrl+Click to the range too.
    const bool changed =
        ImGui::SliderFloat(id.c_str(), value, min, max, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopFont();
    ImGui::PopStyleColor();
    outline_last_item();
    if (ProbeItem* item = record_last(WidgetKind::Slider, label)) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f", static_cast<double>(*value));
        item->detail = shown;
    }
    return changed;
}

bool text_area(std::string_view id, std::string* value, float height) {
    const bool edited = wrapped_text_area(id, value, {}, {0, height, height});
    // The newest record is taken to be the field's own.
    if (Probe* p = probe(); p != nullptr && !p->items.empty()) {
        ProbeItem& item = p->items.back();
        item.kind = WidgetKind::TextArea;
        item.label = std::string(id);
    }
    return edited;
}

void separator() { ImGui::Separator(); }

} // namespace tavrosel::ui
