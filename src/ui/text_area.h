#pragma once

// The multi-line text field that wraps its text at its width (the toolkit's own multi-line field
// scrolls sideways instead), used by every answer that students write in paragraphs.

#include <string>
#include <string_view>

namespace tavrosel::ui {

struct TextAreaSize {
    float width = 0;       // points; 0: the rest of the line
    float min_height = 96; // points; the field's height while its text is short
    float max_height = 96; // points; the field grows with its text up to here, then scrolls
};

// A multi-line field that breaks its lines at word boundaries at its width, grows from
// `min_height` to `max_height` with its text and then scrolls vertically. Edits with the keyboard
// (arrows, Home/End by drawn line, Ctrl for words and the text's ends, Page Up/Down, Backspace,
// Delete, Enter, Ctrl+A/C/X/V/Z/Y), the mouse (click, shift-click, drag) and typed or composed
// text. `hint` is drawn while it is empty and unfocused. `id` names it (not drawn). The stored text
// is what was typed: no line break is inserted where a line wraps. Returns true when the text was
// edited in this frame. `focus` gives it the keyboard in this frame (the caret at the end of the
// text), as the toolkit's SetKeyboardFocusHere does for its own fields: pass true in the frame in
// which its dialog opens. UI thread.
bool wrapped_text_area(std::string_view id, std::string* value, std::string_view hint,
                       const TextAreaSize& size, bool focus = false);

} // namespace tavrosel::ui
