#pragma once

// Form controls of the settings dialogs, as thin wrappers over the toolkit that record into the
// test probe like the shared widgets.

#include <string>
#include <string_view>

namespace tavrosel::ui {

// A horizontal slider over [min, max] without steps, the rest of the line wide. `label` names it
// (not drawn; put a text before it). Returns true in every frame in which the value changed,
// also while it is being dragged.
bool slider(std::string_view label, float* value, float min, float max);

// A multi-line text field `height` points high and the rest of the line wide, wrapping its lines
// at its width and scrolling vertically. `id` names it (not drawn). Returns true when the text was
// edited in this frame.
bool text_area(std::string_view id, std::string* value, float height);

// A horizontal rule across the current area.
void separator();

} // namespace tavrosel::ui
