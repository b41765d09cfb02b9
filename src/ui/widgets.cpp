/*
 * Paints the program's buttons, tiles, texts, boxes and windows onto Dear ImGui's draw lists.
 * Apart from the text field, a clickable control reserves its rectangle with allocate, paints over
 * it, reports it through record_area and returns the click. Lengths given in points go through px
 * just before they reach ImGui. While probe() returns a probe, what was drawn is also appended to
 * its items, and a control's own item comes after the texts painted on it. Two pieces of state
 * outlive a call: g_box, held from begin_box to end_box, and g_layouts, which keeps wrapped long
 * texts between frames.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "ui/probe.h"
#include "ui/text_wrap.h"

namespace tavrosel::ui {
namespace {

// ---- geometry helpers (points relative to a centre, scaled) ----

ImVec2 at(ImVec2 c, float x, float y) { return ImVec2(c.x + px(x), c.y + px(y)); }

// The offsets and the width `w` are in points, while the centre `c` is already in pixels. A glyph
// is therefore written once in unscaled coordinates and follows the zoom through px.
void line(ImDrawList* dl, ImVec2 c, float x0, float y0, float x1, float y1, ImU32 col, float w) {
    dl->AddLine(at(c, x0, y0), at(c, x1, y1), col, px(w));
}

// The 0 between rounding and thickness is ImGui's corner flags: with a rounding above zero it
// rounds all four corners.
void rect_outline(ImDrawList* dl, ImVec2 c, float x0, float y0, float x1, float y1, float r,
                  ImU32 col, float w) {
    dl->AddRect(at(c, x0, y0), at(c, x1, y1), col, px(r), 0, px(w));
}

void rect_filled(ImDrawList* dl, ImVec2 c, float x0, float y0, float x1, float y1, float r,
                 ImU32 col) {
    dl->AddRectFilled(at(c, x0, y0), at(c, x1, y1), col, px(r));
}

// The size in pixels without wrapping: FLT_MAX lifts the width limit and the 0 turns wrapping off,
// so the text breaks at its own newlines alone. An empty text has no width, which allocate has to
// cope with.
ImVec2 text_size(std::string_view s, float points, Face face = Face::Proportional) {
    ImFont* f = font(points, face);
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
}

// An interactive area of `size` pixels at the layout cursor.
struct Area {
    // True for the single frame in which the click completes, which for the mouse is the release
    // over the area, not the press. `active` covers the time the button is held down.
    bool clicked;
    bool hovered;
    bool active;
    ImVec2 min;
    ImVec2 max;
    [[nodiscard]] ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

// Reserves the space and reads the input in one go. All areas use the same "##area" name, so `id`
// is what tells them apart: two areas with the same `id` under the same ImGui ID stack would share
// their hover and press state.
Area allocate(std::string_view id, ImVec2 size) {
    ImGui::PushID(id.data(), id.data() + id.size());
    // InvisibleButton asserts on a zero width or height, which an empty label would give, hence at
    // least one pixel.
    size.x = std::max(size.x, 1.0f);
    size.y = std::max(size.y, 1.0f);
    Area a{};
    a.clicked = ImGui::InvisibleButton("##area", size);
    // These queries refer to the item submitted last, so they have to follow the button directly,
    // before anything else is laid out.
    a.hovered = ImGui::IsItemHovered();
    a.active = ImGui::IsItemActive();
    a.min = ImGui::GetItemRectMin();
    a.max = ImGui::GetItemRectMax();
    ImGui::PopID();
    return a;
}

// The house of the "\u2302" button, drawn: the font's glyph is small and sits low, well below
// the arrows beside it. About 14.5 points tall, centred on `c`.
void paint_house(ImDrawList* dl, ImVec2 c, ImU32 colour) {
    // One stroke width for roof and walls, so that they join evenly.
    const float w = px(1.6f);
    const ImVec2 roof[] = {ImVec2(c.x - px(7.5f), c.y - px(0.5f)), ImVec2(c.x, c.y - px(7)),
                           ImVec2(c.x + px(7.5f), c.y - px(0.5f))};
    dl->AddPolyline(roof, 3, colour, 0, w);
    // Left open at the top (flags 0), since the roof closes it. The walls end where the roof
    // passes: at 5 points from the centre the roof line is at -0.5 - 6.5 * 2.5 / 7.5, about -2.7,
    // and the walls start at -2.5.
    const ImVec2 body[] = {ImVec2(c.x - px(5), c.y - px(2.5f)), ImVec2(c.x - px(5), c.y + px(6)),
                           ImVec2(c.x + px(5), c.y + px(6)), ImVec2(c.x + px(5), c.y - px(2.5f))};
    dl->AddPolyline(body, 4, colour, 0, w);
    dl->AddRectFilled(ImVec2(c.x - px(1.5f), c.y + px(1.5f)), ImVec2(c.x + px(1.5f), c.y + px(6)),
                      colour);
}

// A tooltip under its area rather than at the pointer, so that it never covers the buttons beside
// the one it explains (the top bar's row of icons). It opens towards the middle of the display.
void place_tooltip(const Area& a) {
    // The position set here applies to the next window begun, so BeginTooltip must follow without
    // another window in between. The last argument is the pivot: on a display 1000 wide, an area
    // centred at 900 gets a tooltip whose right edge meets the area's right edge and which extends
    // to the left; one centred at 100 gets the mirror image.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const bool right_half = a.centre().x > vp->WorkPos.x + vp->WorkSize.x / 2;
    ImGui::SetNextWindowPos(ImVec2(right_half ? a.max.x : a.min.x, a.max.y + px(6)),
                            ImGuiCond_Always, ImVec2(right_half ? 1.0f : 0.0f, 0.0f));
}

// Does nothing for an empty hover text, so a control may pass its text on unchecked.
void show_tooltip(const Area& a, std::string_view hover) {
    if (a.hovered && !hover.empty()) {
        place_tooltip(a);
        ImGui::BeginTooltip();
        ImGui::PushFont(font(DEFAULT_TEXT_SIZE));
        ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
        ImGui::PopFont();
        // Has to run before EndTooltip, while the tooltip is still the current window, because the
        // shadow takes its position, size and name from there.
        shadow_current_window(Shadow::Popup);
        ImGui::EndTooltip();
    }
}

// Null when nothing is being recorded. Callers finish with the pointer before recording another
// item, and should go on doing so, because an append may move the items already stored.
ProbeItem* record_area(WidgetKind kind, std::string_view label, const Area& a) {
    ProbeItem* item = record_item(kind, label, a.min, a.max);
    if (item != nullptr) {
        item->hovered = a.hovered;
    }
    return item;
}

// A button shape that grows by the style's expansion while hovered or pressed.
void framed_shape(ImDrawList* dl, const Area& a, ImU32 fill, ImU32 border, float border_width,
                  float rounding) {
    // The growth is paint alone: the reserved rectangle stays as it was, so neighbours do not
    // shift and the clickable area does not change under the pointer.
    const float e = (a.hovered || a.active) ? px(1.0f) : 0.0f;
    const ImVec2 min(a.min.x - e, a.min.y - e);
    const ImVec2 max(a.max.x + e, a.max.y + e);
    dl->AddRectFilled(min, max, fill, px(rounding));
    // A width of 0 means no border at all, in which case `border` is ignored.
    if (border_width > 0.0f) {
        dl->AddRect(min, max, border, px(rounding), 0, px(border_width));
    }
}

// What end_box needs from begin_box. The style is a copy, so the caller's object may be gone by
// the time the box is closed.
struct OpenBox {
    bool open = false;
    BoxStyle style;
    // The box's outer top left corner on the screen, before the margins are added.
    ImVec2 start;
};
OpenBox g_box;

// ---- long texts ----

// Above this size a wrapped text is laid out once and drawn by its visible lines. The toolkit
// lays a wrapped text out again and emits every glyph every frame: a 2 MiB question took 16 ms and
// 90 MiB of vertices per frame.
constexpr std::size_t LONG_TEXT_BYTES = std::size_t{16} * 1024;
// With more long texts than this shown in every frame, an entry still needed would be dropped for
// another, and at least one text would be laid out again each frame.
constexpr std::size_t LAYOUTS_KEPT = 4; // the question, its passage and a few more

// One wrapped text with the key it was laid out for: font, wrap width and the bytes themselves.
// The lines hold offsets into `text` rather than pointers, so an entry can be moved within the
// vector without spoiling them.
struct LaidOutText {
    const ImFont* font = nullptr;
    float wrap_width = 0;
    std::string text; // a copy: a text that changed in place must not find the old lines
    std::vector<TextLine> lines;
    // The width in pixels of the longest line, which becomes the width of the whole item.
    float widest = 0;
    // The frame of the latest use; the entry with the smallest value is the one to go when room is
    // needed.
    int last_frame = 0;
};
std::vector<LaidOutText> g_layouts;

// Finds the layout for this font, width and text, or makes it, giving up the least recently used
// one when the cache is full. The reference holds until the next call, which may erase or append
// entries and so move the others.
const LaidOutText& layout_of(std::string_view s, const ImFont* f, float wrap_width) {
    const int frame = ImGui::GetFrameCount();
    for (LaidOutText& l : g_layouts) {
        // Cheap comparisons come first, so the bytes are compared just for an entry of the same
        // font, width and length. The equal length is also what lets memcmp read both texts to the
        // end. Comparing the width exactly is right here: the slightest change of width can move a
        // line break.
        if (l.font == f && l.wrap_width == wrap_width && l.text.size() == s.size() &&
            std::memcmp(l.text.data(), s.data(), s.size()) == 0) {
            l.last_frame = frame;
            return l;
        }
    }
    if (g_layouts.size() >= LAYOUTS_KEPT) {
        g_layouts.erase(std::min_element(g_layouts.begin(), g_layouts.end(),
                                         [](const LaidOutText& a, const LaidOutText& b) {
                                             return a.last_frame < b.last_frame;
                                         }));
    }
    LaidOutText l;
    l.font = f;
    l.wrap_width = wrap_width;
    l.text = std::string(s);
    l.lines = wrap_lines(*f, f->FontSize, l.text, wrap_width);
    // Measured once here, so that a frame which finds the entry need not touch the lines outside
    // the view.
    for (const TextLine& line : l.lines) {
        const std::string_view part =
            std::string_view(l.text).substr(line.begin, line.end - line.begin);
        l.widest = std::max(l.widest, line_width(*f, f->FontSize, part));
    }
    l.last_frame = frame;
    g_layouts.push_back(std::move(l));
    return g_layouts.back();
}

// A wrapped label of LONG_TEXT_BYTES or more: one item as tall as all its lines, of which only
// those inside the window's clip rectangle are drawn (and recorded).
void long_wrapped_text(std::string_view s, float points, ImU32 colour) {
    // SkipItems is set when nothing in the window can be seen, for instance when it is collapsed;
    // ImGui's own widgets leave early in the same way.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    ImFont* f = font(points);
    // Copied before ItemSize below, which moves the cursor past the item; the lines are placed
    // from this corner.
    const ImVec2 pos = window->DC.CursorPos;
    const float wrap_width = ImGui::CalcWrapWidthForPos(pos, window->DC.TextWrapPos);
    const LaidOutText& l = layout_of(s, f, wrap_width);
    const float line_h = f->FontSize;
    const ImRect bb(pos,
                    ImVec2(pos.x + l.widest, pos.y + static_cast<float>(l.lines.size()) * line_h));
    // ItemSize comes before the visibility test so that the full height counts in the layout even
    // when the text is scrolled out of view. Otherwise the scroll range would change with the
    // scroll position. ItemAdd is false for an item outside the clip rectangle, and then nothing
    // is drawn or recorded. The ID 0 makes it an item without interaction.
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, 0)) {
        return;
    }
    const ImRect clip = window->ClipRect;
    const auto first = static_cast<std::size_t>(std::max(0.0f, (clip.Min.y - pos.y) / line_h));
    const auto last =
        std::min(l.lines.size(),
                 static_cast<std::size_t>(std::max(0.0f, (clip.Max.y - pos.y) / line_h)) + 1);
    // Colour 0 stands for the style's text colour, as it does in text.
    const ImU32 col = colour != 0 ? colour : ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* dl = window->DrawList;
    for (std::size_t i = first; i < last; ++i) {
        const TextLine& line = l.lines[i];
        const ImVec2 at(pos.x, pos.y + static_cast<float>(i) * line_h);
        const char* begin = l.text.data() + line.begin;
        const char* end = l.text.data() + line.end;
        dl->AddText(f, line_h, at, col, begin, end);
        // Asked here, although record_item asks too, to save measuring the line when nothing is
        // recorded.
        if (probe() != nullptr) {
            const std::string_view part(begin, static_cast<std::size_t>(end - begin));
            record_text(part, at, ImVec2(at.x + line_width(*f, line_h, part), at.y + line_h),
                        points, col);
        }
    }
}

} // namespace

// ---- recording ----

ProbeItem* record_item(WidgetKind kind, std::string_view label, ImVec2 min, ImVec2 max) {
    // Without a probe this returns at once, so callers need no check of their own before the call,
    // just one on the result before they fill in more fields.
    Probe* p = probe();
    if (p == nullptr) {
        return nullptr;
    }
    ProbeItem item;
    item.kind = kind;
    item.label = std::string(label);
    item.rect = {min.x, min.y, max.x, max.y};
    // The name of the window being filled at this moment, so an item belongs to the window in
    // which it is recorded, not to the one around it.
    if (ImGuiWindow* w = ImGui::GetCurrentWindowRead()) {
        item.window = w->Name;
    }
    p->items.push_back(std::move(item));
    return &p->items.back();
}

// For items that ImGui drew itself. It asks ImGui about the last item, so it must be called before
// another one is submitted.
ProbeItem* record_last_item(WidgetKind kind, std::string_view label) {
    ProbeItem* item = record_item(kind, label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (item != nullptr) {
        item->hovered = ImGui::IsItemHovered();
    }
    return item;
}

// ---- painted and plain texts ----

ImVec2 measure_text(std::string_view s, float points, Face face) {
    return text_size(s, points, face);
}

// `min` and `max` are in screen pixels, while `points` is the size asked for, before scaling.
void record_text(std::string_view s, ImVec2 min, ImVec2 max, float points, ImU32 colour) {
    if (ProbeItem* item = record_item(WidgetKind::Text, s, min, max)) {
        item->font_points = points;
        item->colour = colour;
    }
}

// Draws the text and records it as a Text item. Buttons call this before they record themselves,
// which leaves the button as the last item for a tooltip call that follows.
void paint_text_centered(ImDrawList* dl, ImVec2 centre, std::string_view s, float points,
                         ImU32 colour, Face face) {
    ImFont* f = font(points, face);
    const ImVec2 size = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
    // Rounded down to whole pixels so that the glyphs are not smeared between two: a text 45 wide
    // centred on 100 would start at 77.5 and starts at 77.
    const ImVec2 pos(std::floor(centre.x - size.x / 2), std::floor(centre.y - size.y / 2));
    dl->AddText(f, f->FontSize, pos, colour, s.data(), s.data() + s.size());
    record_text(s, pos, ImVec2(pos.x + size.x, pos.y + size.y), points, colour);
}

void text(std::string_view s, float points, ImU32 colour) {
    // TextWrapPos is negative when no wrapping is on, 0 for wrapping at the window's edge and
    // positive for a set position. A long text without wrapping stays with ImGui, which skips the
    // unseen lines of such a text by itself.
    if (s.size() >= LONG_TEXT_BYTES && ImGui::GetCurrentWindowRead()->DC.TextWrapPos >= 0.0f) {
        long_wrapped_text(s, points, colour);
        return;
    }
    ImGui::PushFont(font(points));
    // Push and pop depend on the same test; if just one of them changed, ImGui's style stack would
    // be left unbalanced.
    if (colour != 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
    }
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
    if (colour != 0) {
        ImGui::PopStyleColor();
    }
    ImGui::PopFont();
    // The rectangle is that of the text item just submitted, and the colour is the one really
    // used, so a record never holds the 0 that stands for the default.
    record_text(s, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), points,
                colour != 0 ? colour : ImGui::GetColorU32(ImGuiCol_Text));
}

// ImGui takes the wrap position relative to the window, not as a width, hence the cursor is added:
// at cursor 20 and a scaled width of 300 the lines break at 320. A width of 0 or less wraps at the
// window's right edge. Both cases leave TextWrapPos at 0 or more, which is what sends a long text
// to long_wrapped_text.
void text_wrapped(std::string_view s, float points, ImU32 colour, float wrap_width) {
    ImGui::PushTextWrapPos(wrap_width > 0 ? ImGui::GetCursorPosX() + px(wrap_width) : 0.0f);
    text(s, points, colour);
    ImGui::PopTextWrapPos();
}

// The text doubles as the ID, so the same text twice in one window needs an ID pushed around it by
// the caller.
bool clickable_text(std::string_view s, float points, ImU32 colour) {
    const Area a = allocate(s, text_size(s, points));
    ImFont* f = font(points);
    ImGui::GetWindowDrawList()->AddText(f, f->FontSize, a.min, colour, s.data(),
                                        s.data() + s.size());
    if (ProbeItem* item = record_area(WidgetKind::Text, s, a)) {
        item->font_points = points;
        item->colour = colour;
    }
    if (a.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return a.clicked;
}

// For the item just drawn, so it has to be called directly after it. The tooltip itself appears
// under the pointer's item alone, at the place place_tooltip chooses.
void tooltip(std::string_view hover) {
    if (ImGui::IsItemHovered()) {
        Area a{};
        a.hovered = true;
        a.min = ImGui::GetItemRectMin();
        a.max = ImGui::GetItemRectMax();
        place_tooltip(a);
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
        shadow_current_window(Shadow::Popup);
        ImGui::EndTooltip();
    }
    // Stored whether or not the pointer is there, so that a record shows the hover text without
    // moving the mouse. It goes to the item recorded last: after an item that was not recorded, it
    // would land on an earlier one.
    if (Probe* p = probe(); p != nullptr && !p->items.empty()) {
        p->items.back().hover = std::string(hover);
    }
}

// Moves the cursor without submitting an item, so a tooltip call after it still refers to the item
// before the gap.
void space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px(points)); }

void spinner(float radius, ImU32 colour) {
    const float r = px(radius);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Reserves the square in the layout; the arc is then painted over it.
    ImGui::Dummy(ImVec2(r * 2, r * 2));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The angle follows ImGui's clock at 6 radians a second, about one turn in 1.05 seconds,
    // whatever the frame rate. The arc spans 4.2 radians, roughly two thirds of a circle, and
    // moves only as long as new frames are drawn.
    const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    dl->PathArcTo(ImVec2(pos.x + r, pos.y + r), r - px(1.5f), start, start + 4.2f, 16);
    dl->PathStroke(colour, 0, px(2.0f));
}

// ---- plain button and text field ----

bool button(std::string_view label) {
    const ImVec2 ts = text_size(label, DEFAULT_TEXT_SIZE);
    // As high as a filled button, which it usually stands beside in a dialog's row.
    const Area a = allocate(label, ImVec2(ts.x + px(24), std::max(ts.y + px(14), px(34))));
    // Pressed is tested first, because a button held down is normally hovered as well and would
    // otherwise show the hovered look.
    const StateLook& look = a.active ? PRESSED_LOOK : (a.hovered ? HOVERED_LOOK : IDLE_LOOK);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float e = px(look.expansion);
    dl->AddRectFilled(ImVec2(a.min.x - e, a.min.y - e), ImVec2(a.max.x + e, a.max.y + e),
                      look.weak_fill, px(WIDGET_ROUNDING));
    dl->AddRect(ImVec2(a.min.x - e, a.min.y - e), ImVec2(a.max.x + e, a.max.y + e), look.border,
                px(WIDGET_ROUNDING), 0, px(look.border_width));
    ImFont* f = font(DEFAULT_TEXT_SIZE);
    // Placed from the reserved rectangle rather than the expanded one, so the label stays still
    // while the shape grows around it. The 12 points are half of the 24 added to the width.
    dl->AddText(f, f->FontSize,
                ImVec2(a.min.x + px(12), std::floor((a.min.y + a.max.y - ts.y) / 2)),
                ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size());
    record_area(WidgetKind::Button, label, a);
    return a.clicked;
}

// True in the frame in which Enter is pressed, not on each change; `value` takes up the typing
// regardless. `value` must not be null.
bool text_field(std::string_view id, std::string* value, std::string_view hint,
                const TextFieldOptions& options) {
    // ImGui wants texts that end in a zero byte, which a string_view does not promise, hence the
    // copies. The "##" keeps the ID from being shown as a label.
    const std::string label = "##" + std::string(id);
    const std::string hint_text(hint);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
    if (options.password) {
        flags |= ImGuiInputTextFlags_Password;
    }
    // A width of 0 or less fills the row: ImGui reads a negative width as the distance to keep
    // from the right edge, and -FLT_MIN is the smallest such distance.
    ImGui::SetNextItemWidth(options.width > 0 ? px(options.width) : -FLT_MIN);
    // Acts on the next widget, so it has to precede the input. While the option is set, the focus
    // is asked for again in each frame.
    if (options.focus) {
        ImGui::SetKeyboardFocusHere();
    }
    // The field sits on the extreme background in every state; only its border changes.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, palette::WHITE);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, palette::WHITE);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, palette::WHITE);
    ImGui::PushFont(font(DEFAULT_TEXT_SIZE));
    const bool entered = ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), value, flags);
    ImGui::PopFont();
    ImGui::PopStyleColor(3);
    const bool focused = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    ImU32 border = palette::IDLE_BORDER;
    float width = IDLE_LOOK.border_width;
    // Focus wins over hover, so a field being edited keeps its border while the pointer crosses
    // it.
    if (focused) {
        border = palette::INDIGO;
        width = SELECTION_STROKE_WIDTH;
    } else if (hovered) {
        border = HOVERED_LOOK.border;
        width = HOVERED_LOOK.border_width;
    }
    // Painted after the input so that it lies on top of the field's fill. The style's rounding is
    // passed on as it is, without px.
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), border,
                                        ImGui::GetStyle().FrameRounding, 0, px(width));
    if (ProbeItem* item = record_last_item(WidgetKind::TextField, hint)) {
        // A password is recorded as one star per byte, so a letter that takes two bytes in UTF-8
        // counts as two stars.
        item->detail = options.password ? std::string(value->size(), '*') : *value;
        item->colour = border;
        item->font_points = width; // the border width, for the look tests
    }
    return entered;
}

// ---- windows and boxes ----

bool begin_panel(const char* name, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 padding,
                 ImGuiWindowFlags extra) {
    // Position, size and padding are in pixels, and the first two are set again in every frame, so
    // the panel follows its caller. Close it with ImGui::End whatever the result, and not with
    // end_window, which also pops a font that is not pushed here.
    constexpr ImGuiWindowFlags PANEL_FLAGS =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    const bool shown = ImGui::Begin(name, nullptr, PANEL_FLAGS | extra);
    // Begin has taken these values by now. Popping them here keeps them from windows and popups
    // opened inside the panel.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    return shown;
}

// Draws the shadow in a window of its own, since the window's draw list is clipped to the window
// and a shadow lies mostly outside it. Call it between the window's Begin and End; the window is
// current again on return.
void shadow_current_window(Shadow kind) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A window measured in its first frame is not shown yet; nor is its shadow.
    if (window == nullptr || window->Hidden) {
        return;
    }
    const ShadowLook& look = kind == Shadow::Window ? WINDOW_SHADOW : POPUP_SHADOW;
    const float rounding =
        kind == Shadow::Window ? ImGui::GetStyle().WindowRounding : ImGui::GetStyle().PopupRounding;
    const float blur = px(look.blur);
    const ImVec2 min(window->Pos.x + px(look.offset_x), window->Pos.y + px(look.offset_y));
    const ImVec2 max(min.x + window->Size.x, min.y + window->Size.y);
    // The outermost layer below grows by 0.4375 of the blur, so half the blur leaves room for it,
    // and one more pixel takes the smoothed edge.
    const float reach = blur / 2 + 1.0f;

    // Made from the owner's name, so that two windows open at once have separate shadows.
    const std::string name = std::string("##shadow_") + window->Name;
    // NoInputs matters most here: the shadow reaches past its window, and clicks in that margin
    // must go to whatever lies beneath.
    constexpr ImGuiWindowFlags SHADOW_FLAGS =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
    ImGui::SetNextWindowPos(ImVec2(min.x - reach, min.y - reach));
    ImGui::SetNextWindowSize(ImVec2(max.x - min.x + 2 * reach, max.y - min.y + 2 * reach));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(name.c_str(), nullptr, SHADOW_FLAGS);
    ImGui::PopStyleVar(2);
    ImGuiWindow* shadow = ImGui::GetCurrentWindow();
    ImDrawList* dl = shadow->DrawList;
    dl->PushClipRectFullScreen();
    // The blur as stacked rounded rectangles, each a little larger and as faint as the others:
    // where they all overlap (the inside) the shadow has its full alpha, and it fades to nothing
    // over `blur` across the edge. Plain triangles, so the GL and the software renderer agree.
    constexpr int LAYERS = 8;
    // The alpha shared among the layers, rounded to the nearest: 20 gives (20 + 4) / 8 = 3 for
    // each. An alpha of 2 would give 0 and no shadow at all, hence the minimum of 1.
    const std::uint32_t step = std::max<std::uint32_t>(1, (look.alpha + LAYERS / 2) / LAYERS);
    for (int i = 0; i < LAYERS; ++i) {
        // Runs evenly from inside the edge to outside it. With a blur of 16 the first layer is 7
        // pixels smaller on each side, the next 5, and the last 7 larger. The corner radius grows
        // along with it, and is held at 0 where a small rounding minus the shrinkage would be
        // negative.
        const float grow = blur * ((static_cast<float>(i) + 0.5f) / LAYERS - 0.5f);
        dl->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                          rgb(0x000000, step), std::max(rounding + grow, 0.0f));
    }
    dl->PopClipRect();
    ImGui::End();
    // Repeated in each frame, so that the shadow moves along when its window is brought to the
    // front and stays directly below it.
    ImGui::BringWindowToDisplayBehind(shadow, window);
}

// Opens a centred window in one of three ways: fixed width with the height fitted to the content,
// a starting width that the user may change, or, without a width, fitted both ways. Call
// end_window whatever the result. The centring applies when the window appears, so it can be
// dragged afterwards.
bool begin_window(std::string_view title, float default_width, bool fit_height) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // The title is also ImGui's key for the window: a changed title means a new window, centred
    // anew.
    const std::string name(title);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (default_width > 0 && fit_height) {
        // Fitted to the content in every frame at this exact width (a full-width field inside
        // then has a fixed width to fill, so the fit does not feed on itself), at most as tall as
        // the display.
        const float width = px(default_width);
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, vp->WorkSize.y));
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
        // The window as the last frame left it, or null the first time; everything decided from it
        // here is one frame behind.
        const ImGuiWindow* last = ImGui::FindWindowByName(name.c_str());
        // No scrollbar while the content fits: at fractional zooms the fit can fall a fraction
        // of a pixel short and one would show. Only a window that the display cuts scrolls.
        const bool cut = last != nullptr && last->ContentSizeIdeal.y + last->WindowPadding.y * 2 +
                                                    last->TitleBarHeight() >
                                                vp->WorkSize.y;
        // With 800 pixels of height, content of 760, two paddings of 10 and a title bar of 25, the
        // sum is 805 and the window may scroll. At a content of 755 it is exactly 800, which still
        // fits.
        if (!cut) {
            flags |= ImGuiWindowFlags_NoScrollbar;
        }
        // A window that grew past the display's edge (a larger zoom, a longer message) moves
        // back inside it, so that its buttons stay in view.
        if (last != nullptr && last->WasActive) {
            const ImVec2 lo = vp->WorkPos;
            const ImVec2 hi(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
            ImVec2 pos = last->Pos;
            // The lower bound is applied last, so a window larger than the display keeps its left
            // and top edges, and with them its title bar, in view. With a display from 0 to 800, a
            // window 300 high at 600 moves up to 500.
            pos.x = std::max(lo.x, std::min(pos.x, hi.x - width));
            pos.y = std::max(lo.y, std::min(pos.y, hi.y - last->Size.y));
            // Set only on a real change. It replaces the centring asked for above, which has no
            // effect on a window that was already showing.
            if (pos.x != last->Pos.x || pos.y != last->Pos.y) {
                ImGui::SetNextWindowPos(pos);
            }
        }
    } else if (default_width > 0) {
        // The height 0 tells ImGui to fit that side to the content. Since this applies on
        // appearing, a size the user drags later is kept.
        ImGui::SetNextWindowSize(ImVec2(px(default_width), 0), ImGuiCond_Appearing);
    } else {
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
    }
    // The font stays pushed until end_window: popping it right after Begin would pop the texture
    // that Begin pushed onto the new window's draw list, and its texts would lose the atlas.
    ImGui::PushFont(font(DEFAULT_TEXT_SIZE));
    const bool shown = ImGui::Begin(name.c_str(), nullptr, flags);
    // Read after Begin, which settles the position and size for this frame.
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    record_item(WidgetKind::Window, title, pos, ImVec2(pos.x + size.x, pos.y + size.y));
    shadow_current_window(Shadow::Window);
    return shown;
}

// The counterpart of begin_window, in the reverse order of its font push and Begin.
void end_window() {
    ImGui::End();
    ImGui::PopFont();
}

// Opens a box whose size is not known until its content has been laid out. The content goes to
// channel 1 of the draw list, so that end_box can paint the background afterwards in channel 0,
// beneath it. Both calls must be made in the same window, and begin_box takes the margins off the
// content's starting point.
void begin_box(const BoxStyle& style) {
    IM_ASSERT(!g_box.open && "begin_box: boxes do not nest");
    g_box.open = true;
    g_box.style = style;
    g_box.start = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(
        ImVec2(g_box.start.x + px(style.margin_x), g_box.start.y + px(style.margin_y)));
    // Gathers the content into one item, whose rectangle gives end_box its extent.
    ImGui::BeginGroup();
}

void end_box() {
    IM_ASSERT(g_box.open && "end_box without begin_box");
    ImGui::EndGroup();
    const BoxStyle& s = g_box.style;
    // Right after EndGroup the last item is the group, so this is the lower right corner of all
    // the content.
    const ImVec2 content_max = ImGui::GetItemRectMax();
    // A fixed width counts the margins in and does not stretch for wide content. A fitted one adds
    // the right margin: from a start at 100, with content up to 260 and a margin of 12, it is 172
    // pixels.
    const float w = s.width > 0 ? px(s.width) : content_max.x - g_box.start.x + px(s.margin_x);
    const float h = content_max.y - g_box.start.y + px(s.margin_y);
    const ImVec2 max(g_box.start.x + w, g_box.start.y + h);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(g_box.start, max, s.fill, px(s.rounding));
    if (s.border_width > 0) {
        dl->AddRect(g_box.start, max, s.border, px(s.rounding), 0, px(s.border_width));
    }
    // Merges in channel order, background first, whatever the order of drawing was.
    dl->ChannelsMerge();
    // The group covered the content without its right and bottom margins. Going back and
    // submitting one Dummy of the full size makes the layout count the whole box, and makes the
    // box the last item for a tooltip.
    ImGui::SetCursorScreenPos(g_box.start);
    ImGui::Dummy(ImVec2(w, h));
    g_box.open = false;
}

// ---- the shared widgets ----

void badge(std::string_view s, ImU32 fill, ImU32 border, ImU32 text_colour, bool mono) {
    const Face face = mono ? Face::Mono : Face::Proportional;
    const ImVec2 ts = text_size(s, 12.0f, face);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + ts.x + px(20), min.y + ts.y + px(8));
    // Reserves the space without taking clicks. It is still an item, so tooltip works when called
    // after the badge.
    ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, fill, px(8));
    dl->AddRect(min, max, border, px(8), 0, px(1.0f));
    ImFont* f = font(12.0f, face);
    dl->AddText(f, f->FontSize, ImVec2(min.x + px(10), min.y + px(4)), text_colour, s.data(),
                s.data() + s.size());
    if (ProbeItem* item = record_item(WidgetKind::Badge, s, min, max)) {
        item->colour = text_colour;
        item->font_points = 12.0f;
        item->detail = mono ? "mono" : "";
    }
}

bool pill_button(std::string_view s, ImU32 fill, ImU32 border, ImU32 text_colour) {
    const ImVec2 ts = text_size(s, 12.0f);
    // At least 146 by 34 points, more when the text needs it, so short labels give pills of equal
    // size.
    const Area a =
        allocate(s, ImVec2(std::max(px(146), ts.x + px(24)), std::max(px(34), ts.y + px(14))));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The rounding of 20 exceeds half of the minimum height, and ImGui limits it to what fits,
    // which makes the ends round.
    framed_shape(dl, a, fill, border, 1.0f, 20.0f);
    paint_text_centered(dl, a.centre(), s, 12.0f, text_colour);
    record_area(WidgetKind::PillButton, s, a);
    return a.clicked;
}

// Apart from the drawing, so that a caller can lay out a row before placing the button.
// filled_button takes its size from here too, so the two cannot disagree. The growth on hover is
// not included.
ImVec2 filled_button_size(std::string_view s, float min_height) {
    const ImVec2 ts = text_size(s, 12.5f);
    return ImVec2(ts.x + px(24), std::max(px(min_height), ts.y + px(14)));
}

bool filled_button(std::string_view s, ImU32 fill, ImU32 text_colour, float min_height) {
    const Area a = allocate(s, filled_button_size(s, min_height));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    framed_shape(dl, a, fill, 0, 0.0f, 10.0f);
    paint_text_centered(dl, a.centre(), s, 12.5f, text_colour);
    record_area(WidgetKind::FilledButton, s, a);
    return a.clicked;
}

bool icon_button(std::string_view icon, std::string_view hover) {
    // The hover text is part of the ID, so two buttons with the same icon stay apart as long as
    // their hover texts differ.
    ImGui::PushID(hover.data(), hover.data() + hover.size());
    const Area a = allocate(icon, ImVec2(px(34), px(34)));
    ImGui::PopID();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (a.hovered) {
        dl->AddCircleFilled(a.centre(), px(16), rgb(0xffffff, 34), 32);
    }
    // The house is drawn as lines and so leaves no Text item in the probe, unlike the icons
    // painted as text; the button's own item is recorded in both cases.
    if (icon == "\u2302") {
        paint_house(dl, a.centre(), palette::WHITE);
    } else {
        paint_text_centered(dl, a.centre(), icon, 14.5f, palette::WHITE);
    }
    show_tooltip(a, hover);
    if (ProbeItem* item = record_area(WidgetKind::IconButton, icon, a)) {
        item->hover = std::string(hover);
    }
    return a.clicked;
}

// Darkens the fill channel by channel, with red in the lowest byte as in ImGui's default colour
// layout. The values are unsigned, so `lower` stops at 0 instead of wrapping round: a red of 200
// becomes 186, one of 10 becomes 0. The result is opaque whatever alpha came in.
ImU32 round_hover_fill(ImU32 fill) {
    const auto lower = [](std::uint32_t v, std::uint32_t by) { return v > by ? v - by : 0u; };
    const std::uint32_t r = lower(fill & 0xFF, 14);
    const std::uint32_t g = lower((fill >> 8) & 0xFF, 14);
    const std::uint32_t b = lower((fill >> 16) & 0xFF, 10);
    return (0xFFu << 24) | (b << 16) | (g << 8) | r;
}

bool round_icon_button(ImU32 fill, ImU32 border, ImU32 glyph_colour, RoundGlyph glyph,
                       std::string_view hover) {
    // The button has no label, so its hover text is the ID and the text by which its record can be
    // found; it should differ between buttons of one window.
    const Area a = allocate(hover, ImVec2(px(38), px(38)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c = a.centre();
    const ImU32 disc = a.hovered ? round_hover_fill(fill) : fill;
    dl->AddCircleFilled(c, px(18.5f), disc, 48);
    dl->AddCircle(c, px(18.5f), border, 48, px(1.0f));
    if (glyph == RoundGlyph::Debugger) {
        dl->AddCircleFilled(at(c, 0, 1.5f), px(5), glyph_colour, 24);
        dl->AddCircleFilled(at(c, 0, -4.5f), px(2.5f), glyph_colour, 16);
        // Three pairs of legs, mirrored about the upright axis and clear of the body, whose radius
        // is 5.
        for (float y : {-1.0f, 2.0f, 5.0f}) {
            line(dl, c, -8, y, -4.5f, y, glyph_colour, 1.4f);
            line(dl, c, 4.5f, y, 8, y, glyph_colour, 1.4f);
        }
    } else {
        rect_outline(dl, c, -6.5f, -8.5f, 6.5f, 8.5f, 2.5f, glyph_colour, 1.6f);
        line(dl, c, 0, -4, 0, 3.5f, glyph_colour, 1.8f);
        line(dl, c, -3, 1, 0, 4, glyph_colour, 1.8f);
        line(dl, c, 3, 1, 0, 4, glyph_colour, 1.8f);
    }
    show_tooltip(a, hover);
    if (ProbeItem* item = record_area(WidgetKind::RoundIconButton, "", a)) {
        item->hover = std::string(hover);
        item->colour = disc;
    }
    return a.clicked;
}

// Everything hangs from the tile's top centre: the icon's circle 26 points down, the status sign
// at 11 and the label at 56, within a fixed height of 68. `width` is in points.
bool feature_tile(float width, std::string_view label, TileGlyph glyph, TileStatus status) {
    const Area a = allocate(label, ImVec2(px(width), px(68)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = (a.min.x + a.max.x) / 2;
    const float top = a.min.y;
    const ImVec2 c(cx, top + px(26));
    if (a.hovered) {
        dl->AddRectFilled(ImVec2(a.min.x + px(2), a.min.y + px(2)),
                          ImVec2(a.max.x - px(2), a.max.y - px(2)), palette::LIGHT_FILL, px(12));
    }
    dl->AddCircleFilled(c, px(20.5f), palette::LIGHT_FILL, 48);
    dl->AddCircle(c, px(20.5f), palette::BORDER_GREY, 48, px(1.0f));
    const ImU32 navy = palette::NAVY;
    switch (glyph) {
    case TileGlyph::FullScreen:
        // Four corner brackets from one by mirroring: for 1 and 1 the strokes run from (6.5, 2.5)
        // to (6.5, 6.5) and on to (2.5, 6.5).
        for (float sx : {-1.0f, 1.0f}) {
            for (float sy : {-1.0f, 1.0f}) {
                line(dl, c, 6.5f * sx, 2.5f * sy, 6.5f * sx, 6.5f * sy, navy, 1.7f);
                line(dl, c, 6.5f * sx, 6.5f * sy, 2.5f * sx, 6.5f * sy, navy, 1.7f);
            }
        }
        break;
    case TileGlyph::Keyboard:
        rect_outline(dl, c, -8.5f, -5.75f, 8.5f, 5.75f, 2, navy, 1.7f);
        for (float x : {-4.5f, 0.0f, 4.5f}) {
            dl->AddCircleFilled(at(c, x, -1.8f), px(1.1f), navy, 12);
        }
        line(dl, c, -4.5f, 2.5f, 4.5f, 2.5f, navy, 1.5f);
        break;
    case TileGlyph::Shield: {
        const ImVec2 pts[] = {at(c, 0, -8), at(c, 6.5f, -5), at(c, 5.5f, 2),
                              at(c, 0, 8),  at(c, -5.5f, 2), at(c, -6.5f, -5)};
        dl->AddPolyline(pts, 6, navy, ImDrawFlags_Closed, px(1.7f));
        break;
    }
    case TileGlyph::Monitor:
        rect_outline(dl, c, -8, -7, 8, 4, 2, navy, 1.7f);
        line(dl, c, 0, 4, 0, 7.2f, navy, 1.7f);
        line(dl, c, -4.5f, 7.2f, 4.5f, 7.2f, navy, 1.7f);
        break;
    case TileGlyph::Chip:
        rect_outline(dl, c, -6, -6, 6, 6, 2.5f, navy, 1.7f);
        rect_filled(dl, c, -2.5f, -2.5f, 2.5f, 2.5f, 1, navy);
        break;
    case TileGlyph::Document:
        rect_outline(dl, c, -6.25f, -7.5f, 6.25f, 7.5f, 2, navy, 1.7f);
        for (float y : {-3.0f, 0.5f, 4.0f}) {
            line(dl, c, -3.5f, y, 3.5f, y, navy, 1.4f);
        }
        break;
    }
    // 15 points right of and 15 above the icon's centre, a distance of about 21.2, so the sign
    // sits on the rim of the circle of radius 20.5.
    const ImVec2 badge_centre(cx + px(15), top + px(11));
    // The green tick is the default: any status other than Bad and Info gets it.
    ImU32 status_colour = palette::GREEN;
    const char* sign = "\u2713";
    if (status == TileStatus::Bad) {
        status_colour = palette::RED;
        sign = "\u2715";
    } else if (status == TileStatus::Info) {
        status_colour = palette::BLUE;
        sign = "i";
    }
    // The white disc is 1.4 points larger than the coloured one and so leaves a ring that sets the
    // sign off from the circle's rim.
    dl->AddCircleFilled(badge_centre, px(8.2f), palette::WHITE, 24);
    dl->AddCircleFilled(badge_centre, px(6.8f), status_colour, 24);
    paint_text_centered(dl, badge_centre, sign, 9.5f, palette::WHITE);
    paint_text_centered(dl, ImVec2(cx, top + px(56)), label, 10.0f, navy);
    if (ProbeItem* item = record_area(WidgetKind::FeatureTile, label, a)) {
        // The sign itself is recorded, so a record tells the status apart without looking at the
        // colour.
        item->detail = sign;
        item->colour = status_colour;
    }
    return a.clicked;
}

bool option_row(std::string_view marker, std::string_view s, bool selected) {
    // As wide as the space left, but at least 60 points, so that the sums below keep some room for
    // the text.
    const float width = std::max(ImGui::GetContentRegionAvail().x, px(60));
    // Left margin, marker square and gap, 44 points together. At a scale of 1, a row 300 wide
    // leaves 300 - 44 - 12 = 244 for the text. The minimum of 10 on the next line matters because
    // ImGui takes a wrap width of 0 as no wrapping.
    const float text_left = px(12 + 26 + 6);
    const float wrap = std::max(width - text_left - px(12), px(10));
    ImFont* f = font(13.5f);
    const ImVec2 ts = f->CalcTextSizeA(f->FontSize, FLT_MAX, wrap, s.data(), s.data() + s.size());
    // The taller of the marker square and the wrapped text; whichever is shorter is centred
    // against it.
    const float inner_h = std::max(px(26), ts.y);
    // Marker and text together form the ID, so two options with the same wording still react
    // separately.
    const Area a =
        allocate(std::string(marker) + "|" + std::string(s), ImVec2(width, inner_h + px(20)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a.min, a.max, selected ? palette::INDIGO_TINT : palette::WHITE, px(12));
    dl->AddRect(a.min, a.max, selected ? palette::INDIGO : palette::BORDER_GREY, px(12), 0,
                px(selected ? 1.6f : 1.0f));
    const ImVec2 sq_min(a.min.x + px(12), a.min.y + px(10) + (inner_h - px(26)) / 2);
    const ImVec2 sq_max(sq_min.x + px(26), sq_min.y + px(26));
    dl->AddRectFilled(sq_min, sq_max, selected ? palette::INDIGO : palette::LIGHT_FILL, px(7));
    paint_text_centered(dl, ImVec2((sq_min.x + sq_max.x) / 2, (sq_min.y + sq_max.y) / 2), marker,
                        12.0f, selected ? palette::WHITE : palette::SLATE);
    const ImVec2 text_pos(a.min.x + text_left, a.min.y + px(10) + (inner_h - ts.y) / 2);
    // Wrapped at the same width as in the measurement above; another value would break the lines
    // elsewhere and no longer match the row's height.
    dl->AddText(f, f->FontSize, text_pos, palette::SLATE, s.data(), s.data() + s.size(), wrap);
    record_text(s, text_pos, ImVec2(text_pos.x + ts.x, text_pos.y + ts.y), 13.5f, palette::SLATE);
    if (ProbeItem* item = record_area(WidgetKind::OptionRow, s, a)) {
        item->detail = selected ? "selected" : "";
    }
    return a.clicked;
}

bool outline_button(float width, std::string_view s, OutlineGlyph glyph) {
    const Area a = allocate(s, ImVec2(px(width), px(50)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a.min, a.max, a.hovered ? palette::FAINT : palette::WHITE, px(14));
    dl->AddRect(a.min, a.max, a.hovered ? palette::BLUE_GREY : palette::LIGHT_BLUE_GREY, px(14), 0,
                px(1.5f));
    const ImVec2 c = a.centre();
    // Glyph and text sit at fixed distances from the centre, not measured from the label: the
    // glyph 86 points to the left, the text 10 to the right. A label of up to about 170 points
    // stays clear of the glyph.
    const ImVec2 g(c.x - px(86), c.y);
    const ImU32 navy = palette::NAVY;
    if (glyph == OutlineGlyph::Key) {
        dl->AddCircle(at(g, -4, 0), px(4), navy, 16, px(1.8f));
        line(dl, g, 0, 0, 8.5f, 0, navy, 1.8f);
        line(dl, g, 5.5f, 0, 5.5f, 3.2f, navy, 1.8f);
        line(dl, g, 8, 0, 8, 3.2f, navy, 1.8f);
    } else {
        rect_outline(dl, g, -7.5f, -2.75f, 0.5f, 2.75f, 2.5f, navy, 1.8f);
        rect_outline(dl, g, -0.5f, -2.75f, 7.5f, 2.75f, 2.5f, navy, 1.8f);
    }
    paint_text_centered(dl, ImVec2(c.x + px(10), c.y), s, 14.0f, navy);
    record_area(WidgetKind::OutlineButton, s, a);
    return a.clicked;
}

bool primary_button(float width, std::string_view s, bool qr_glyph) {
    const Area a = allocate(s, ImVec2(px(width), px(52)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a.min, a.max, a.hovered ? palette::NAVY_HOVER : palette::NAVY, px(14));
    const ImVec2 c = a.centre();
    ImVec2 text_centre = c;
    // With the glyph the text moves 10 points to the right to balance it, and a label of up to
    // about 135 points stays clear; without it the text is centred exactly.
    if (qr_glyph) {
        const ImVec2 g(c.x - px(66), c.y);
        const ImU32 w = palette::WHITE;
        rect_outline(dl, g, -7, -7, -1, -1, 1, w, 1.6f);
        rect_outline(dl, g, 1, -7, 7, -1, 1, w, 1.6f);
        rect_outline(dl, g, -7, 1, -1, 7, 1, w, 1.6f);
        rect_filled(dl, g, 1.75f, 1.75f, 6.25f, 6.25f, 1, w);
        text_centre.x += px(10);
    }
    paint_text_centered(dl, text_centre, s, 14.0f, palette::WHITE);
    record_area(WidgetKind::PrimaryButton, s, a);
    return a.clicked;
}

} // namespace tavrosel::ui
