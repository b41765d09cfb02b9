/*
 * Draws the button, drop-down and label as ImGui items and reports their rectangles to the UI
 * probe when there is one; the multi-line field is passed on to the shared text area. Cards are
 * the part that keeps state between calls: begin_card pushes an entry onto a shared stack and
 * end_card pops it, so the two must pair up, innermost first, in the same window and frame. Button
 * and card lengths arrive in points and are turned into pixels by px.
 */
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <memory>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "cbt/cbt_controls.h"
#include "ui/probe.h"
#include "ui/text_area.h"
#include "ui/widgets.h"

namespace tavrosel::cbt::controls {
namespace {

using ui::px;

// Returns null when no probe is installed, so callers test the result before adding details. They
// fill the item in at once, before another push can move it.
ui::ProbeItem* record(ui::WidgetKind kind, std::string_view label, ImVec2 min, ImVec2 max) {
    ui::Probe* p = ui::probe();
    if (p == nullptr) {
        return nullptr;
    }
    ui::ProbeItem item;
    item.kind = kind;
    item.label = std::string(label);
    item.rect = {min.x, min.y, max.x, max.y};
    if (ImGuiWindow* w = ImGui::GetCurrentWindowRead()) {
        item.window = w->Name;
    }
    p->items.push_back(std::move(item));
    return &p->items.back();
}

std::string hex_of(ImU32 colour) {
    // Exactly "#", six digits and the terminating zero. ImGui keeps red in the lowest byte, so
    // 0xFF332211 gives "#112233"; the alpha byte is dropped.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF);
    return buf;
}

ImVec2 text_size(std::string_view s, float points, ui::Face face) {
    ImFont* f = ui::font(points, face);
    // No wrap width and no width limit: the size is that of the unwrapped text in pixels. Passing
    // both ends means the view needs no terminating zero.
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
}

// A card between its begin and its end. The splitter sits behind a pointer so that it stays in one
// place with one owner while the entry moves in and out of the stack.
struct OpenCard {
    CardStyle style;
    ImVec2 start;
    std::unique_ptr<ImDrawListSplitter> splitter;
};
// Innermost open card last; nested cards close in reverse order.
std::vector<OpenCard> g_cards;

} // namespace

bool look_button(std::string_view id, std::string_view label, const ButtonLook& look,
                 ImVec2 min_size, bool enabled) {
    const ImVec2 ts = text_size(label, look.text_points, look.face);
    // The label gets 12 points of room left and right and 6 above and below. At zoom 1 a label 50
    // pixels wide makes a button of at least 74, whatever the minimum.
    const ImVec2 size(std::max(px(min_size.x), ts.x + px(24)),
                      std::max(px(min_size.y), ts.y + px(12)));
    ImGui::PushID(id.data(), id.data() + id.size());
    // The item is submitted even when disabled, so the layout stays the same; only the click is
    // masked. The pushed id keeps the shared "##look" name unique.
    const bool clicked = ImGui::InvisibleButton("##look", size) && enabled;
    const bool hovered = enabled && ImGui::IsItemHovered();
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 fill = enabled ? look.fill : ui::palette::LIGHT_FILL;
    const ImU32 text = enabled ? look.text : ui::palette::LIGHT_BLUE_GREY;
    dl->AddRectFilled(min, max, fill, px(look.rounding));
    if (look.border_width > 0) {
        dl->AddRect(min, max, look.border, px(look.rounding), 0, px(look.border_width));
    }
    if (hovered) {
        dl->AddRect(min, max, ui::palette::NAVY, px(look.rounding), 0, px(1.0f));
    }
    ImFont* f = ui::font(look.text_points, look.face);
    const ImVec2 pos((min.x + max.x - ts.x) / 2, (min.y + max.y - ts.y) / 2);
    dl->AddText(f, f->FontSize, pos, text, label.data(), label.data() + label.size());
    if (ui::ProbeItem* item = record(ui::WidgetKind::Button, label, min, max)) {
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
    // ImGui reads a tiny negative width as "up to the right edge".
    ImGui::SetNextItemWidth(width > 0 ? px(width) : -FLT_MIN);
    ImGui::PushFont(ui::font(ui::DEFAULT_TEXT_SIZE));
    bool picked = false;
    const bool open = ImGui::BeginCombo(label.c_str(), shown.c_str());
    if (ui::ProbeItem* item = record(ui::WidgetKind::Button, preview, ImGui::GetItemRectMin(),
                                     ImGui::GetItemRectMax())) {
        item->hover = std::string(id);
    }
    if (open) {
        for (size_t i = 0; i < entries.size(); ++i) {
            // Ids come from the index, so two entries with the same text stay separate items.
            ImGui::PushID(static_cast<int>(i));
            const bool selected = static_cast<int>(i) == current;
            // `chosen` is written only on a pick, so the caller's value survives every other
            // frame; it must not be null.
            if (ImGui::Selectable(entries[i].c_str(), selected)) {
                *chosen = static_cast<int>(i);
                picked = true;
            }
            record(ui::WidgetKind::Button, entries[i], ImGui::GetItemRectMin(),
                   ImGui::GetItemRectMax());
            ImGui::PopID();
        }
        // ImGui wants EndCombo only after a BeginCombo that returned true.
        ImGui::EndCombo();
    }
    ImGui::PopFont();
    return picked;
}

bool multiline_field(std::string_view id, std::string* value, std::string_view hint, ImVec2 size,
                     float max_height) {
    // The upper limit is never below the starting height: with size.y 80, a max_height of 0 gives
    // 80 and the field does not grow, while 200 lets it grow to 200.
    return ui::wrapped_text_area(id, value, hint, {size.x, size.y, std::max(size.y, max_height)});
}

bool selectable_label(std::string_view id, std::string_view text, bool selected, float points) {
    // ImGui shows only what stands before "##" but hashes the whole string, so labels with equal
    // texts need different ids.
    const std::string label = std::string(text) + "##" + std::string(id);
    ImGui::PushFont(ui::font(points));
    const ImVec2 ts = text_size(text, points, ui::Face::Proportional);
    ImGui::PushStyleColor(ImGuiCol_Header, ui::palette::INDIGO_TINT);
    ImGui::PushStyleColor(ImGuiCol_Text, selected ? ui::palette::INDIGO : ui::palette::SLATE);
    // The measured width limits the highlight and the click area to the text instead of the whole
    // line.
    const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, ImVec2(ts.x, 0));
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
    if (ui::ProbeItem* item = record(ui::WidgetKind::Button, text, ImGui::GetItemRectMin(),
                                     ImGui::GetItemRectMax())) {
        item->detail = selected ? "selected" : "";
        item->hover = std::string(id);
    }
    return clicked;
}

void begin_card(const CardStyle& style) {
    OpenCard card;
    card.style = style;
    card.start = ImGui::GetCursorScreenPos();
    card.splitter = std::make_unique<ImDrawListSplitter>();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Channel 1 takes the content and channel 0 is kept for the frame, whose height is not known
    // yet. Each card has its own splitter because the one built into the draw list cannot be
    // nested.
    card.splitter->Split(dl, 2);
    card.splitter->SetCurrentChannel(dl, 1);
    const float width = style.width > 0 ? px(style.width) : ImGui::GetContentRegionAvail().x;
    card.style.width = width; // pixels from here on
    ImGui::SetCursorScreenPos(
        ImVec2(card.start.x + px(style.margin_x), card.start.y + px(style.margin_y)));
    // The group collects the bounds of everything drawn until end_card, which reads the content's
    // bottom edge from them.
    ImGui::BeginGroup();
    // Wrapped texts and full-width items end at the card's inner right edge.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2 * px(style.margin_x));
    g_cards.push_back(std::move(card));
}

void end_card() {
    IM_ASSERT(!g_cards.empty() && "end_card without begin_card");
    // Moved out before the pop, which would otherwise destroy the splitter still needed below.
    OpenCard card = std::move(g_cards.back());
    g_cards.pop_back();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const CardStyle& s = card.style;
    // EndGroup has made the whole group the last item. Only its bottom edge counts, as the width
    // was fixed at the start: a card starting at y 100 whose content ends at 180 with a 20 pixel
    // margin ends at 200.
    const ImVec2 content_max = ImGui::GetItemRectMax();
    const ImVec2 max(card.start.x + s.width, content_max.y + px(s.margin_y));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    card.splitter->SetCurrentChannel(dl, 0);
    dl->AddRectFilled(card.start, max, s.fill, px(s.rounding));
    if (s.border_width > 0) {
        dl->AddRect(card.start, max, s.border, px(s.rounding), 0, px(s.border_width));
    }
    // Merging puts channel 0 before channel 1, so the frame lies behind the content. It must be
    // the draw list that begin_card split.
    card.splitter->Merge(dl);
    // Going back and submitting one item of the full card size makes the next item start below the
    // frame, bottom margin included, and lets an enclosing card count this one in its own bounds.
    ImGui::SetCursorScreenPos(card.start);
    ImGui::Dummy(ImVec2(max.x - card.start.x, max.y - card.start.y));
}

void mono_text_wrapped(std::string_view s, float points, ImU32 colour) {
    ImGui::PushFont(ui::font(points, ui::Face::Mono));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The text is passed as an argument, so a percent sign in it is printed as is. TextWrapped
    // keeps a wrap position already pushed, so inside a card the lines break at its margin.
    ImGui::TextWrapped("%.*s", static_cast<int>(s.size()), s.data());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ui::record_text(s, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), points, colour);
}

} // namespace tavrosel::cbt::controls
