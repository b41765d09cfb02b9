#include "ui/text_area.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/fonts.h"
#include "ui/probe.h"
#include "ui/style.h"
#include "ui/text_edit.h"

namespace tavrosel::ui {
namespace {

constexpr ImU32 CARET = rgb(0x00537d);
constexpr float CARET_WIDTH = 2.0f;
constexpr float BLINK_HALF_PERIOD = 0.5f; // seconds on, then as long off

// The field being edited. Only one field has the keyboard at a time, as in the toolkit, so one
// model is enough; it is rebuilt when another field takes the focus.
struct ActiveField {
    ImGuiID id = 0;
    std::optional<TextEdit> edit;
    bool dragging = false;
    double last_change = 0; // the caret shows solid for a moment after each move or edit
};
ActiveField g_active;

bool key_pressed(ImGuiKey key) {
    const int index = ImGui::GetKeyIndex(key);
    return index >= 0 && ImGui::IsKeyPressed(index, true);
}

std::string utf8_of(unsigned int c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Typed and composed characters of this frame. Control characters come as keys; surrogate halves
// cannot be stored (ImWchar is 16 bits here) and are dropped. With Ctrl (but not AltGr, which is
// Ctrl+Alt on Windows) a character is a shortcut, not text.
std::string typed_text(const ImGuiIO& io) {
    std::string out;
    if (io.KeyCtrl && !io.KeyAlt) {
        return out;
    }
    for (const ImWchar c : io.InputQueueCharacters) {
        const auto code = static_cast<unsigned int>(c);
        if (code < 0x20 || code == 0x7F || (code >= 0xD800 && code <= 0xDFFF)) {
            continue;
        }
        out += utf8_of(code);
    }
    return out;
}

// Keys and typed text for the focused field. Returns true when the text changed; `moved` is set
// when the cursor moved without an edit.
bool handle_keys(TextEdit& e, std::size_t page_lines, bool* moved) {
    ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl;
    const bool shift = io.KeyShift;
    const std::string before = e.text();
    const std::size_t cursor = e.cursor();
    const std::size_t anchor = e.anchor();
    using M = TextEdit::Move;
    if (key_pressed(ImGuiKey_LeftArrow)) {
        e.move(ctrl ? M::WordLeft : M::Left, shift);
    }
    if (key_pressed(ImGuiKey_RightArrow)) {
        e.move(ctrl ? M::WordRight : M::Right, shift);
    }
    if (key_pressed(ImGuiKey_UpArrow)) {
        e.move(M::Up, shift);
    }
    if (key_pressed(ImGuiKey_DownArrow)) {
        e.move(M::Down, shift);
    }
    if (key_pressed(ImGuiKey_PageUp)) {
        e.move(M::Up, shift, page_lines);
    }
    if (key_pressed(ImGuiKey_PageDown)) {
        e.move(M::Down, shift, page_lines);
    }
    if (key_pressed(ImGuiKey_Home)) {
        e.move(ctrl ? M::Start : M::LineStart, shift);
    }
    if (key_pressed(ImGuiKey_End)) {
        e.move(ctrl ? M::End : M::LineEnd, shift);
    }
    if (key_pressed(ImGuiKey_Backspace)) {
        e.backspace(ctrl);
    }
    if (key_pressed(ImGuiKey_Delete)) {
        e.erase_forward(ctrl);
    }
    if (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)) {
        e.insert("\n");
    }
    if (ctrl && !io.KeyAlt) {
        if (key_pressed(ImGuiKey_A)) {
            e.select_all();
        }
        if ((key_pressed(ImGuiKey_C) || key_pressed(ImGuiKey_X)) && e.has_selection()) {
            ImGui::SetClipboardText(e.selected_text().c_str());
            if (key_pressed(ImGuiKey_X)) {
                e.backspace(false);
            }
        }
        if (key_pressed(ImGuiKey_V)) {
            if (const char* pasted = ImGui::GetClipboardText()) {
                e.insert(pasted);
            }
        }
        if (key_pressed(ImGuiKey_Z)) {
            if (shift) {
                e.redo();
            } else {
                e.undo();
            }
        }
        if (key_pressed(ImGuiKey_Y)) {
            e.redo();
        }
    }
    const std::string typed = typed_text(io);
    if (!typed.empty()) {
        e.insert(typed);
    }
    *moved = e.cursor() != cursor || e.anchor() != anchor;
    return e.text() != before;
}

void record_field(std::string_view hint, const std::string& value, ImVec2 min, ImVec2 max,
                  std::vector<std::string> visible, ImU32 border, float border_width) {
    Probe* p = probe();
    if (p == nullptr) {
        return;
    }
    ProbeItem item;
    item.kind = WidgetKind::TextField;
    item.label = std::string(hint);
    item.detail = value;
    item.lines = std::move(visible);
    item.rect = {min.x, min.y, max.x, max.y};
    item.hovered = ImGui::IsMouseHoveringRect(min, max);
    item.colour = border;
    item.font_points = border_width;
    if (ImGuiWindow* w = ImGui::GetCurrentWindowRead()) {
        item.window = w->Name;
    }
    p->items.push_back(std::move(item));
}

} // namespace

bool wrapped_text_area(std::string_view id, std::string* value, std::string_view hint,
                       const TextAreaSize& size, bool focus) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = ImGui::GetIO();
    ImFont* f = font(DEFAULT_TEXT_SIZE);
    const float line_h = f->FontSize;
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const float width = size.width > 0 ? px(size.width) : ImGui::GetContentRegionAvail().x;
    const float min_h = px(size.min_height);
    const float max_h = std::max(px(size.max_height), min_h);
    const float scrollbar = ImGui::GetStyle().ScrollbarSize;

    ImGui::PushID(id.data(), id.data() + id.size());
    const ImGuiID field_id = ImGui::GetID("##text");
    const bool was_active = g.ActiveId == field_id && g_active.id == field_id && g_active.edit;
    if (!was_active && g_active.id == field_id && g.ActiveId != field_id) {
        g_active = ActiveField{};
    }

    // The height follows the text laid out at the full width; once it passes the maximum the
    // scroll bar takes its width and the text is laid out again inside what is left.
    float wrap_w = std::max(width - 2 * pad.x, 1.0f);
    TextEdit local(*f, line_h, wrap_w);
    TextEdit& e = was_active ? *g_active.edit : local;
    e.set_font(*f, line_h);
    e.set_width(wrap_w);
    e.set_text(*value);
    float content_h = static_cast<float>(e.lines().size()) * line_h + 2 * pad.y;
    const bool scrolls = content_h > max_h;
    if (scrolls) {
        wrap_w = std::max(width - 2 * pad.x - scrollbar, 1.0f);
        e.set_width(wrap_w);
        content_h = static_cast<float>(e.lines().size()) * line_h + 2 * pad.y;
    }
    const float box_h = std::clamp(content_h, min_h, max_h);

    // The field's own white, under the child that scrolls the text.
    const ImVec2 box_min = ImGui::GetCursorScreenPos();
    const ImVec2 box_max(box_min.x + width, box_min.y + box_h);
    const float rounding = ImGui::GetStyle().FrameRounding;
    ImGui::GetWindowDrawList()->AddRectFilled(box_min, box_max, palette::WHITE, rounding);

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
    ImGui::BeginChild("##box", ImVec2(width, box_h), false,
                      scrolls ? ImGuiWindowFlags_AlwaysVerticalScrollbar
                              : ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 origin = ImGui::GetCursorScreenPos(); // the text's top left, less the padding
    const ImRect bb(origin,
                    ImVec2(origin.x + wrap_w + 2 * pad.x, origin.y + std::max(content_h, box_h)));
    ImGui::ItemSize(bb);
    ImGui::ItemAdd(bb, field_id);
    const bool hovered = ImGui::ItemHoverable(bb, field_id);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    }

    auto text_point = [&](ImVec2 screen, std::size_t* line) {
        const float y = screen.y - origin.y - pad.y;
        const float last = static_cast<float>(e.lines().size() - 1);
        *line = static_cast<std::size_t>(std::clamp(std::floor(y / line_h), 0.0f, last));
        return screen.x - origin.x - pad.x;
    };

    bool changed = false;
    bool moved = false;
    bool active = was_active;
    auto take_keyboard = [&] {
        if (!active) {
            g_active = ActiveField{};
            g_active.id = field_id;
            g_active.edit.emplace(*f, line_h, wrap_w);
            g_active.edit->set_text(*value);
            active = true;
        }
        ImGui::SetActiveID(field_id, window);
        ImGui::SetFocusID(field_id, window);
        ImGui::FocusWindow(window);
    };
    if (hovered && ImGui::IsMouseClicked(0)) {
        take_keyboard();
        std::size_t line = 0;
        const float x = text_point(io.MousePos, &line);
        g_active.edit->click(x, line, io.KeyShift && was_active);
        g_active.dragging = true;
        moved = true;
    } else if (active && ImGui::IsMouseClicked(0)) {
        // A click anywhere else leaves the field. The model is dropped once this frame is drawn
        // (`e` may still be it).
        ImGui::ClearActiveID();
        active = false;
    } else if (focus && !active) {
        // Given the keyboard by its caller (a dialog that opens): the caret waits at the end of
        // what was already written, where the student goes on typing.
        take_keyboard();
        g_active.edit->move(TextEdit::Move::End, false);
        moved = true;
    }
    TextEdit& edit = active ? *g_active.edit : e;
    if (active) {
        if (g_active.dragging && io.MouseDown[0] && !ImGui::IsMouseClicked(0)) {
            std::size_t line = 0;
            const float x = text_point(io.MousePos, &line);
            const std::size_t before = edit.cursor();
            edit.click(x, line, true);
            moved = moved || edit.cursor() != before;
        }
        if (!io.MouseDown[0]) {
            g_active.dragging = false;
        }
        // Other widgets stay hoverable while this one has the keyboard, as with the toolkit's
        // field.
        g.ActiveIdAllowOverlap = !io.MouseDown[0];
        g.WantTextInputNextFrame = 1;
        const auto page = static_cast<std::size_t>(std::max(1.0f, box_h / line_h - 1));
        bool key_moved = false;
        changed = handle_keys(edit, page, &key_moved);
        moved = moved || key_moved || changed;
        if (key_pressed(ImGuiKey_Escape)) {
            ImGui::ClearActiveID();
        }
        if (changed) {
            *value = edit.text();
        }
        if (moved) {
            g_active.last_change = ImGui::GetTime();
        }
    }

    // Keep the caret in view after it moved; a wheel scroll while it rests is the student's.
    const std::size_t caret_line = edit.line_of(edit.cursor());
    const float caret_y = pad.y + static_cast<float>(caret_line) * line_h;
    if (active && moved && scrolls) {
        const float top = ImGui::GetScrollY();
        if (caret_y - pad.y < top) {
            ImGui::SetScrollY(caret_y - pad.y);
        } else if (caret_y + line_h + pad.y > top + box_h) {
            ImGui::SetScrollY(caret_y + line_h + pad.y - box_h);
        }
    }

    // Only the lines inside the box are drawn.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::vector<TextLine>& lines = edit.lines();
    const std::string& text = edit.text();
    const float scroll = window->Scroll.y;
    const auto first = static_cast<std::size_t>(std::max(0.0f, (scroll - pad.y) / line_h));
    const auto last = std::min(
        lines.size(), static_cast<std::size_t>(std::max(0.0f, (scroll + box_h) / line_h)) + 1);
    const std::size_t sel_lo = std::min(edit.cursor(), edit.anchor());
    const std::size_t sel_hi = std::max(edit.cursor(), edit.anchor());
    const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
    std::vector<std::string> visible;
    for (std::size_t i = first; i < last; ++i) {
        const TextLine& l = lines[i];
        const ImVec2 at(origin.x + pad.x, origin.y + pad.y + static_cast<float>(i) * line_h);
        if (active && sel_lo < sel_hi && sel_lo <= l.end && sel_hi > l.begin) {
            const std::size_t a = std::max<std::size_t>(sel_lo, l.begin);
            const std::size_t b = std::min<std::size_t>(sel_hi, l.end);
            const std::string_view view(text);
            const float x0 = line_width(*f, line_h, view.substr(l.begin, a - l.begin));
            float x1 = x0 + line_width(*f, line_h, view.substr(a, b - a));
            if (sel_hi > l.end) {
                x1 += line_h * 0.4f; // the selected line end shows as a sliver
            }
            dl->AddRectFilled(ImVec2(at.x + x0, at.y), ImVec2(at.x + x1, at.y + line_h),
                              ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
        }
        dl->AddText(f, line_h, at, text_colour, text.data() + l.begin, text.data() + l.end);
        visible.emplace_back(text, l.begin, l.end - l.begin);
    }
    if (text.empty() && !active && !hint.empty()) {
        const std::string h(hint);
        dl->AddText(f, line_h, ImVec2(origin.x + pad.x, origin.y + pad.y), palette::BLUE_GREY,
                    h.c_str());
    }
    if (active) {
        const ImVec2 caret(origin.x + pad.x + edit.x_of(edit.cursor()), origin.y + caret_y);
        const double since = ImGui::GetTime() - g_active.last_change;
        const bool on = std::fmod(since, 2.0 * BLINK_HALF_PERIOD) < BLINK_HALF_PERIOD;
        if (on || !io.ConfigInputTextCursorBlink) {
            dl->AddLine(caret, ImVec2(caret.x, caret.y + line_h), CARET, px(CARET_WIDTH));
        }
        // Where the input method opens its composition window.
        g.PlatformImePos = ImVec2(caret.x - 1.0f, caret.y - line_h);
    }
    ImGui::EndChild();

    const bool box_hovered = ImGui::IsItemHovered();
    ImU32 border = palette::IDLE_BORDER;
    float border_w = IDLE_LOOK.border_width;
    if (active) {
        border = palette::INDIGO;
        border_w = SELECTION_STROKE_WIDTH;
    } else if (box_hovered) {
        border = HOVERED_LOOK.border;
        border_w = HOVERED_LOOK.border_width;
    }
    ImGui::GetWindowDrawList()->AddRect(box_min, box_max, border, rounding, 0, px(border_w));
    ImGui::PopID();
    if (!active && g_active.id == field_id) {
        g_active = ActiveField{};
    }
    record_field(hint, *value, box_min, box_max, std::move(visible), border, border_w);
    return changed;
}

} // namespace tavrosel::ui
