#pragma once

// The controls that the shared widgets (ui/widgets.h) leave to the toolkit: a slider, text areas,
// a drop-down, a selectable label, a button in given colours, framed cards that may nest and
// monospaced text. Thin wrappers like the widgets: sizes in points, colours packed ImU32, no
// state kept between frames, and every call records itself into the attached test probe.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/style.h"

namespace tavrosel::ui {

// ---- settings controls ----
// A horizontal slider over [min, max] without steps, the rest of the line wide. `label` names it
// (not drawn; put a text before it). Returns true in every frame in which the value changed,
// also while it is being dragged.
bool slider(std::string_view label, float* value, float min, float max);

// A multi-line text field `height` points high and the rest of the line wide, wrapping its lines
// at its width and scrolling vertically. `id` names it (not drawn). `focus` gives it the keyboard
// in this frame. Returns true when the text was edited in this frame.
bool text_area(std::string_view id, std::string* value, float height, bool focus = false);

// A horizontal rule across the current area; inside a card it ends at the card's inner margin.
void separator();

// Puts the next item, `width` pixels wide, on the current line against the right edge of the
// area (a card's inner margin), or right-aligned on a new line when it does not fit after the
// previous item. Use instead of ImGui::SameLine(x), which counts x from the start of the group and
// so overshoots inside a card.
void same_line_right(float width);

// ---- exam controls ----

// The idle border by default, so that a light button stands out from a light card; a filled
// (dark) button sets border_width to 0.
struct ButtonLook {
    ImU32 fill = palette::WHITE;
    ImU32 text = palette::SLATE;
    ImU32 border = palette::IDLE_BORDER;
    float border_width = 1.0f; // points
    float rounding = 8.0f;     // points
    float text_points = 12.5f;
    Face face = Face::Proportional;
};

// A button at least `min_size` points large (grown to fit the label). An inactive button is
// drawn greyed out and never reports a click. The probe's detail holds the fill as "#rrggbb".
bool look_button(std::string_view id, std::string_view label, const ButtonLook& look,
                 ImVec2 min_size = ImVec2(0, 0), bool enabled = true);

// A drop-down `width` points wide (0: the rest of the line) showing `preview`, on the idle weak
// fill with the state's border; its list casts the pop-up shadow. Returns true when an entry was
// chosen in this frame and stores its index into `chosen`. `current` is the highlighted entry, -1
// for none.
bool combo(std::string_view id, std::string_view preview, const std::vector<std::string>& entries,
           int current, int* chosen, float width = 0);

// A multi-line text field of `size` points (width 0: the rest of the line) with a hint shown
// while it is empty, wrapping its lines at its width and growing with its text up to
// `max_height` points before it scrolls. Returns true when the text changed in this frame.
bool multiline_field(std::string_view id, std::string* value, std::string_view hint, ImVec2 size,
                     float max_height = 0);

// A choice chip (the Benar/Salah columns): white with the idle border, or filled indigo with white
// text when selected. Returns true when clicked. The probe's detail is "selected" or "".
bool selectable_label(std::string_view id, std::string_view text, bool selected, float points);
// The size in pixels that selectable_label takes for `text`.
[[nodiscard]] ImVec2 selectable_label_size(std::string_view text, float points);

// Framed areas that may nest: the frame is drawn behind the content once its size is known.
// Inside a card the available region ends at its inner margin: full-width items, wrapped texts,
// separators and same_line_right stay inside it.
struct CardStyle {
    ImU32 fill = palette::WHITE;
    ImU32 border = palette::BORDER_GREY;
    float border_width = 1.0f;
    float rounding = 16.0f;
    float margin_x = 20.0f;
    float margin_y = 20.0f;
    float width = 0.0f;    // points; 0: the rest of the line
    std::string_view name; // recorded for the tests (kind Card) when not empty
};
void begin_card(const CardStyle& style);
void end_card();

// Text in the monospaced face, wrapped at the right edge of the current area.
void mono_text_wrapped(std::string_view s, float points, ImU32 colour);

} // namespace tavrosel::ui
