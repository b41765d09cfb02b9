#pragma once

// The few controls the CBT screens need beyond the shared widgets: a button in given colours, a
// drop-down, a multi-line text field, a selectable label and framed cards that may nest. They
// record themselves into the test probe like the shared widgets. Only the CBT screen files
// include this header.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/style.h"

namespace tavrosel::cbt::controls {

struct ButtonLook {
    ImU32 fill = ui::palette::WHITE;
    ImU32 text = ui::palette::SLATE;
    ImU32 border = 0;
    float border_width = 0.0f; // points
    float rounding = 8.0f;     // points
    float text_points = 12.5f;
    ui::Face face = ui::Face::Proportional;
};

// A button at least `min_size` points large (grown to fit the label). An inactive button is
// drawn greyed out and never reports a click. The probe's detail holds the fill as "#rrggbb".
bool look_button(std::string_view id, std::string_view label, const ButtonLook& look,
                 ImVec2 min_size = ImVec2(0, 0), bool enabled = true);

// A drop-down `width` points wide (0: the rest of the line) showing `preview`. Returns true when
// an entry was chosen in this frame and stores its index into `chosen`. `current` is the
// highlighted entry, -1 for none.
bool combo(std::string_view id, std::string_view preview, const std::vector<std::string>& entries,
           int current, int* chosen, float width = 0);

// A multi-line text field of `size` points (width 0: the rest of the line) with a hint shown
// while it is empty, wrapping its lines at its width and growing with its text up to
// `max_height` points before it scrolls. Returns true when the text changed in this frame.
bool multiline_field(std::string_view id, std::string* value, std::string_view hint, ImVec2 size,
                     float max_height = 0);

// A label that can be selected; returns true when clicked.
bool selectable_label(std::string_view id, std::string_view text, bool selected, float points);

// Framed areas that may nest: the frame is drawn behind the content once its size is known.
struct CardStyle {
    ImU32 fill = ui::palette::WHITE;
    ImU32 border = ui::palette::BORDER_GREY;
    float border_width = 1.0f;
    float rounding = 16.0f;
    float margin_x = 20.0f;
    float margin_y = 20.0f;
    float width = 0.0f; // points; 0: the rest of the line
};
void begin_card(const CardStyle& style);
void end_card();

// Text in the monospaced face, wrapped at the right edge of the current area.
void mono_text_wrapped(std::string_view s, float points, ImU32 colour);

} // namespace tavrosel::cbt::controls
