#include "ui/controls.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "ui/text_area.h"
#include "ui/widgets.h"

// ---- sections ----
// settings controls (slider, text area, separator), exam controls (look button, drop-down,
// multi-line field, selectable label, cards, monospaced text)

namespace tavrosel::ui {
namespace {

// The outline of the last item, like the text fields': the frames sit on the window's own white.
void outline_last_item() {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                        palette::IDLE_BORDER, ImGui::GetStyle().FrameRounding, 0,
                                        px(1.0f));
}

std::string hex_of(ImU32 colour) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF);
    return buf;
}

struct OpenCard {
    CardStyle style;
    ImVec2 start;
    std::unique_ptr<ImDrawListSplitter> splitter;
    // The window's region before the card narrowed it, given back by end_card.
    float content_max_x = 0;
    float work_max_x = 0;
};
std::vector<OpenCard> g_cards;

} // namespace

// ---- settings controls ----

bool slider(std::string_view label, float* value, float min, float max) {
    const std::string id = "##" + std::string(label);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, palette::BORDER_GREY);
    ImGui::PushFont(font(DEFAULT_TEXT_SIZE));
    const bool changed =
        ImGui::SliderFloat(id.c_str(), value, min, max, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopFont();
    ImGui::PopStyleColor();
    outline_last_item();
    if (ProbeItem* item = record_last_item(WidgetKind::Slider, label)) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f", static_cast<double>(*value));
        item->detail = shown;
    }
    return changed;
}

bool text_area(std::string_view id, std::string* value, float height, bool focus) {
    const bool edited = wrapped_text_area(id, value, {}, {0, height, height}, focus);
    if (Probe* p = probe(); p != nullptr && !p->items.empty()) {
        ProbeItem& item = p->items.back();
        item.kind = WidgetKind::TextArea;
        item.label = std::string(id);
    }
    return edited;
}

void separator() {
    if (g_cards.empty()) {
        ImGui::Separator();
        record_last_item(WidgetKind::Separator, "");
        return;
    }
    // The toolkit's rule spans the whole window whatever the group; a card's rule ends at its
    // inner margin.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    const float x0 = window->DC.CursorPos.x;
    const float x1 = ImGui::GetContentRegionMaxAbs().x;
    const float y = window->DC.CursorPos.y;
    const ImRect bb(ImVec2(x0, y), ImVec2(x1, y + 1.0f));
    ImGui::ItemSize(ImVec2(0.0f, 0.0f));
    if (ImGui::ItemAdd(bb, 0)) {
        window->DrawList->AddLine(bb.Min, ImVec2(bb.Max.x, bb.Min.y),
                                  ImGui::GetColorU32(ImGuiCol_Separator));
    }
    record_item(WidgetKind::Separator, "", bb.Min, bb.Max);
}

void same_line_right(float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::SameLine(0, spacing);
    const float right = ImGui::GetContentRegionMax().x;
    const float after = ImGui::GetCursorPosX();
    if (right - width < after) {
        ImGui::NewLine();
    }
    // SetCursorPosX, not SameLine(x): the latter adds the group's offset.
    ImGui::SetCursorPosX(std::max(right - width, ImGui::GetCursorPosX()));
}

// ---- exam controls ----

bool look_button(std::string_view id, std::string_view label, const ButtonLook& look,
                 ImVec2 min_size, bool enabled) {
    const ImVec2 ts = measure_text(label, look.text_points, look.face);
    const ImVec2 size(std::max(px(min_size.x), ts.x + px(24)),
                      std::max(px(min_size.y), ts.y + px(12)));
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("##look", size) && enabled;
    const bool hovered = enabled && ImGui::IsItemHovered();
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 fill = enabled ? look.fill : palette::LIGHT_FILL;
    const ImU32 text = enabled ? look.text : palette::LIGHT_BLUE_GREY;
    dl->AddRectFilled(min, max, fill, px(look.rounding));
    if (look.border_width > 0) {
        dl->AddRect(min, max, look.border, px(look.rounding), 0, px(look.border_width));
    }
    if (hovered) {
        dl->AddRect(min, max, palette::NAVY, px(look.rounding), 0, px(HOVERED_LOOK.border_width));
    }
    ImFont* f = font(look.text_points, look.face);
    const ImVec2 pos((min.x + max.x - ts.x) / 2, (min.y + max.y - ts.y) / 2);
    dl->AddText(f, f->FontSize, pos, text, label.data(), label.data() + label.size());
    if (ProbeItem* item = record_item(WidgetKind::Button, label, min, max)) {
        item->colour = text;
        item->font_points = look.border_width;
        item->detail = hex_of(fill) + (enabled ? "" : " disabled");
        item->hovered = hovered;
    }
    return clicked;
}

bool combo(std::string_view id, std::string_view preview, const std::vector<std::string>& entries,
           int current, int* chosen, float width) {
    const std::string label = "##" + std::string(id);
    const std::string shown(preview);
    ImGui::SetNextItemWidth(width > 0 ? px(width) : -FLT_MIN);
    ImGui::PushFont(font(DEFAULT_TEXT_SIZE));
    // The toolkit's own name for the combo's list.
    const ImGuiID popup_id = ImHashStr("##ComboPopup", 0, ImGui::GetID(label.c_str()));
    const bool was_open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
    // At rest the weak fill of an idle widget, the arrow's square included, so that the box reads
    // as something to click on a white or pale card.
    const ImU32 fill = was_open ? OPEN_LOOK.weak_fill : IDLE_LOOK.weak_fill;
    ImGui::PushStyleColor(ImGuiCol_FrameBg, fill);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, was_open ? fill : HOVERED_LOOK.weak_fill);
    ImGui::PushStyleColor(ImGuiCol_Button, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, was_open ? fill : HOVERED_LOOK.weak_fill);
    // The box is measured, its window's list of shapes taken and the box recorded before
    // BeginCombo, which makes the list the current window when it is open.
    const ImVec2 box_min = ImGui::GetCursorScreenPos();
    const ImVec2 box_max(box_min.x + ImGui::CalcItemWidth(), box_min.y + ImGui::GetFrameHeight());
    ImDrawList* box_list = ImGui::GetWindowDrawList();
    ProbeItem* item = record_item(WidgetKind::Button, preview, box_min, box_max);
    bool picked = false;
    const bool open = ImGui::BeginCombo(label.c_str(), shown.c_str());
    ImGui::PopStyleColor(4);
    const bool hovered = !open && ImGui::IsItemHovered();
    const StateLook& look = (was_open || open) ? OPEN_LOOK : (hovered ? HOVERED_LOOK : IDLE_LOOK);
    box_list->AddRect(box_min, box_max, look.border, ImGui::GetStyle().FrameRounding, 0,
                      px(look.border_width));
    if (item != nullptr) {
        item->hover = std::string(id);
        item->detail = "dropdown";
        item->colour = look.border;
        item->font_points = look.border_width;
        item->hovered = hovered;
    }
    if (open) {
        for (size_t i = 0; i < entries.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const bool selected = static_cast<int>(i) == current;
            if (ImGui::Selectable(entries[i].c_str(), selected)) {
                *chosen = static_cast<int>(i);
                picked = true;
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
            if (ProbeItem* entry = record_item(WidgetKind::Button, entries[i],
                                               ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
                entry->detail = selected ? "selected" : "";
            }
            ImGui::PopID();
        }
        shadow_current_window(Shadow::Popup);
        ImGui::EndCombo();
    }
    ImGui::PopFont();
    return picked;
}

bool multiline_field(std::string_view id, std::string* value, std::string_view hint, ImVec2 size,
                     float max_height) {
    return wrapped_text_area(id, value, hint, {size.x, size.y, std::max(size.y, max_height)});
}

ImVec2 selectable_label_size(std::string_view text, float points) {
    const ImVec2 ts = measure_text(text, points, Face::Proportional);
    return ImVec2(ts.x + px(24), std::max(ts.y + px(10), px(30)));
}

bool selectable_label(std::string_view id, std::string_view text, bool selected, float points) {
    const ImVec2 size = selectable_label_size(text, points);
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("##chip", size);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Selected reads at a glance: a solid indigo chip, not a tint next to a white one.
    const ImU32 fill =
        selected ? palette::INDIGO : (hovered ? palette::LIGHT_FILL : palette::WHITE);
    const ImU32 text_colour = selected ? palette::WHITE : palette::SLATE;
    dl->AddRectFilled(min, max, fill, px(8));
    if (!selected) {
        const StateLook& look = hovered ? HOVERED_LOOK : IDLE_LOOK;
        dl->AddRect(min, max, look.border, px(8), 0, px(look.border_width));
    }
    ImFont* f = font(points);
    const ImVec2 ts = measure_text(text, points, Face::Proportional);
    const ImVec2 pos(std::floor((min.x + max.x - ts.x) / 2),
                     std::floor((min.y + max.y - ts.y) / 2));
    dl->AddText(f, f->FontSize, pos, text_colour, text.data(), text.data() + text.size());
    if (ProbeItem* item = record_item(WidgetKind::Button, text, min, max)) {
        item->detail = selected ? "selected" : "";
        item->hover = std::string(id);
        item->colour = fill;
        item->hovered = hovered;
    }
    return clicked;
}

void begin_card(const CardStyle& style) {
    OpenCard card;
    card.style = style;
    card.start = ImGui::GetCursorScreenPos();
    card.splitter = std::make_unique<ImDrawListSplitter>();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    card.splitter->Split(dl, 2);
    card.splitter->SetCurrentChannel(dl, 1);
    const float width = style.width > 0 ? px(style.width) : ImGui::GetContentRegionAvail().x;
    card.style.width = width; // pixels from here on
    ImGui::SetCursorScreenPos(
        ImVec2(card.start.x + px(style.margin_x), card.start.y + px(style.margin_y)));
    ImGui::BeginGroup();
    // Wrapped texts and full-width items end at the card's inner right edge: the window's region
    // is narrowed to it until end_card, so that the rest of the line, a width of -FLT_MIN and a
    // wrapping text all mean the inside of the card.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    card.content_max_x = window->ContentRegionRect.Max.x;
    card.work_max_x = window->WorkRect.Max.x;
    const float inner_right = card.start.x + width - px(style.margin_x);
    window->ContentRegionRect.Max.x = std::min(card.content_max_x, inner_right);
    window->WorkRect.Max.x = std::min(card.work_max_x, inner_right);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2 * px(style.margin_x));
    g_cards.push_back(std::move(card));
}

void end_card() {
    IM_ASSERT(!g_cards.empty() && "end_card without begin_card");
    OpenCard card = std::move(g_cards.back());
    g_cards.pop_back();
    ImGui::PopTextWrapPos();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->ContentRegionRect.Max.x = card.content_max_x;
    window->WorkRect.Max.x = card.work_max_x;
    ImGui::EndGroup();
    const CardStyle& s = card.style;
    const ImVec2 content_max = ImGui::GetItemRectMax();
    const ImVec2 max(card.start.x + s.width, content_max.y + px(s.margin_y));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    card.splitter->SetCurrentChannel(dl, 0);
    dl->AddRectFilled(card.start, max, s.fill, px(s.rounding));
    if (s.border_width > 0) {
        dl->AddRect(card.start, max, s.border, px(s.rounding), 0, px(s.border_width));
    }
    card.splitter->Merge(dl);
    ImGui::SetCursorScreenPos(card.start);
    ImGui::Dummy(ImVec2(max.x - card.start.x, max.y - card.start.y));
    if (!s.name.empty()) {
        record_item(WidgetKind::Card, s.name, card.start, max);
    }
}

void mono_text_wrapped(std::string_view s, float points, ImU32 colour) {
    ImGui::PushFont(font(points, Face::Mono));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%.*s", static_cast<int>(s.size()), s.data());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    record_text(s, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), points, colour);
}

} // namespace tavrosel::ui
