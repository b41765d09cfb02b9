/*
 * Keeps a UTF-8 text with a cursor and an anchor, and the wrapped lines that turn byte offsets
 * into drawn positions and back. An edit calls remember(), which saves the state before it, then
 * replace(), which changes the text, drops the selection and wraps again. Moves and clicks change
 * offsets only and read the lines, so these must be laid out anew when text, font or width
 * changes. Undo and redo swap whole snapshots between two stacks.
 */
#include "ui/text_edit.h"

#include <algorithm>
#include <cmath>

namespace tavrosel::ui {
namespace {

constexpr std::size_t UNDO_DEPTH = 100;

bool separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Line breaks as typed or pasted: CRLF and a lone CR become LF, other controls but tab go.
std::string clean(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Bytes of multi-byte characters are negative where char is signed, so the test against
        // 0x20 below casts first; without the cast they would be dropped as controls.
        const char c = in[i];
        if (c == '\r') {
            out += '\n';
            // The LF of a CRLF pair is skipped here, so "a\r\nb\rc" becomes "a\nb\nc" with no
            // empty line between.
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) {
            if (c != 0x7F) {
                out += c;
            }
        }
    }
    return out;
}

} // namespace

TextEdit::TextEdit(const ImFont& font, float size, float width)
    : font_(&font), size_(size), width_(width) {
    relayout();
}

void TextEdit::set_text(std::string_view text) {
    if (text == text_) {
        return;
    }
    text_ = std::string(text);
    cursor_ = std::min(cursor_, text_.size());
    anchor_ = std::min(anchor_, text_.size());
    // Back onto a character boundary when the new text cut one in two.
    while (cursor_ > 0 && cursor_ < text_.size() && (text_[cursor_] & 0xC0) == 0x80) {
        --cursor_;
    }
    while (anchor_ > 0 && anchor_ < text_.size() && (text_[anchor_] & 0xC0) == 0x80) {
        --anchor_;
    }
    typing_ = false;
    relayout();
}

void TextEdit::set_width(float width) {
    if (width != width_) {
        width_ = width;
        relayout();
    }
}

void TextEdit::set_font(const ImFont& font, float size) {
    if (&font != font_ || size != size_) {
        font_ = &font;
        size_ = size;
        relayout();
    }
}

void TextEdit::relayout() { lines_ = wrap_lines(*font_, size_, text_, width_); }

std::string TextEdit::selected_text() const {
    const std::size_t lo = std::min(cursor_, anchor_);
    const std::size_t hi = std::max(cursor_, anchor_);
    return text_.substr(lo, hi - lo);
}

std::size_t TextEdit::line_of(std::size_t pos) const {
    const auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                                     [](std::size_t p, const TextLine& l) { return p < l.begin; });
    return it == lines_.begin() ? 0 : static_cast<std::size_t>(it - lines_.begin()) - 1;
}

float TextEdit::x_of(std::size_t pos) const {
    const TextLine& l = lines_[line_of(pos)];
    return line_width(*font_, size_, std::string_view(text_).substr(l.begin, pos - l.begin));
}

// The last position that still shows on `line`: its end where a newline or the text ends it;
// where the width broke it, the end is the next line's start, so one character before.
std::size_t TextEdit::line_last(std::size_t line) const {
    const TextLine& l = lines_[line];
    const bool broken_by_width = line + 1 < lines_.size() && lines_[line + 1].begin == l.end;
    return broken_by_width && l.end > l.begin ? utf8_prev(text_, l.end) : l.end;
}

std::size_t TextEdit::position_at(float x, std::size_t line) const {
    line = std::min(line, lines_.size() - 1);
    const std::size_t last = line_last(line);
    std::size_t pos = lines_[line].begin;
    float at = 0;
    while (pos < last) {
        const std::size_t next = utf8_next(text_, pos);
        const float w = line_width(*font_, size_, std::string_view(text_).substr(pos, next - pos));
        // Stops before a character when x falls in its left half: with characters 10 pixels wide,
        // x = 14 passes the first (14 >= 5) and stops at the second (14 < 15), giving position 1.
        if (x < at + w / 2) {
            break;
        }
        at += w;
        pos = next;
    }
    return pos;
}

void TextEdit::remember(bool typing) {
    // A run of typed characters is undone as one step, like the toolkit's own field.
    if (!(typing && typing_)) {
        undo_.push_back({text_, cursor_, anchor_});
        if (undo_.size() > UNDO_DEPTH) {
            undo_.erase(undo_.begin());
        }
    }
    // A new edit starts another course of history, so the undone states are dropped even when no
    // snapshot is added.
    redo_.clear();
    typing_ = typing;
}

void TextEdit::replace(std::size_t from, std::size_t to, std::string_view with) {
    text_.replace(from, to - from, with);
    cursor_ = anchor_ = from + with.size();
    goal_x_ = -1;
    relayout();
}

void TextEdit::insert(std::string_view utf8) {
    const std::string text = clean(utf8);
    if (text.empty() && !has_selection()) {
        return;
    }
    // Four bytes is the longest UTF-8 character, so an input up to that size without a newline
    // counts as typing; a longer one or a line break gets its own undo step.
    const bool typed = text.size() <= 4 && text.find('\n') == std::string::npos;
    remember(typed && !has_selection());
    replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), text);
    // What is typed over a selection joins the run that follows it.
    typing_ = typed;
}

void TextEdit::backspace(bool word) {
    if (has_selection()) {
        remember(false);
        replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), {});
        return;
    }
    if (cursor_ == 0) {
        return;
    }
    // Passing false gives each deletion its own undo step and ends a typing run.
    remember(false);
    const std::size_t from = word ? word_left(cursor_) : utf8_prev(text_, cursor_);
    replace(from, cursor_, {});
}

void TextEdit::erase_forward(bool word) {
    if (has_selection()) {
        remember(false);
        replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), {});
        return;
    }
    if (cursor_ >= text_.size()) {
        return;
    }
    remember(false);
    const std::size_t to = word ? word_right(cursor_) : utf8_next(text_, cursor_);
    replace(cursor_, to, {});
}

// Skips the separators left of `pos`, then the word: in "foo bar  " position 9 gives 4. Byte steps
// are enough because a separator is one ASCII byte, which never occurs inside a multi-byte
// character.
std::size_t TextEdit::word_left(std::size_t pos) const {
    while (pos > 0 && separator(text_[pos - 1])) {
        --pos;
    }
    while (pos > 0 && !separator(text_[pos - 1])) {
        --pos;
    }
    return pos;
}

// Skips the rest of the word, then the separators after it: in "foo bar" position 0 gives 4, so a
// word deletion takes the blank along.
std::size_t TextEdit::word_right(std::size_t pos) const {
    while (pos < text_.size() && !separator(text_[pos])) {
        ++pos;
    }
    while (pos < text_.size() && separator(text_[pos])) {
        ++pos;
    }
    return pos;
}

void TextEdit::move(Move m, bool select, std::size_t count) {
    const std::size_t lo = std::min(cursor_, anchor_);
    const std::size_t hi = std::max(cursor_, anchor_);
    std::size_t to = cursor_;
    bool vertical = false;
    switch (m) {
    case Move::Left:
        // Without shift a selection collapses to its start, as in every text field.
        to = has_selection() && !select ? lo : utf8_prev(text_, cursor_);
        break;
    case Move::Right:
        to = has_selection() && !select ? hi : utf8_next(text_, cursor_);
        break;
    case Move::WordLeft:
        to = word_left(cursor_);
        break;
    case Move::WordRight:
        to = word_right(cursor_);
        break;
    case Move::Up:
    case Move::Down: {
        vertical = true;
        // Negative means no column is remembered; the first of a run of vertical moves takes it
        // from the cursor, and later ones reuse it.
        if (goal_x_ < 0) {
            goal_x_ = x_of(cursor_);
        }
        const std::size_t line = line_of(cursor_);
        if (m == Move::Up) {
            to = line == 0 ? 0 : position_at(goal_x_, line - std::min(count, line));
        } else {
            to = line + 1 >= lines_.size()
                     ? text_.size()
                     : position_at(goal_x_, std::min(line + count, lines_.size() - 1));
        }
        break;
    }
    case Move::LineStart:
        to = lines_[line_of(cursor_)].begin;
        break;
    case Move::LineEnd:
        // At a width break the line's own end belongs to the next line and would make the caret
        // jump down, hence line_last().
        to = line_last(line_of(cursor_));
        break;
    case Move::Start:
        to = 0;
        break;
    case Move::End:
        to = text_.size();
        break;
    }
    if (!vertical) {
        goal_x_ = -1;
    }
    cursor_ = to;
    if (!select) {
        anchor_ = to;
    }
    typing_ = false;
}

void TextEdit::select_all() {
    anchor_ = 0;
    cursor_ = text_.size();
    goal_x_ = -1;
    typing_ = false;
}

void TextEdit::click(float x, std::size_t line, bool select) {
    cursor_ = position_at(x, line);
    if (!select) {
        anchor_ = cursor_;
    }
    goal_x_ = -1;
    typing_ = false;
}

void TextEdit::undo() {
    if (undo_.empty()) {
        return;
    }
    redo_.push_back({text_, cursor_, anchor_});
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    text_ = std::move(s.text);
    cursor_ = s.cursor;
    anchor_ = s.anchor;
    typing_ = false;
    relayout();
}

void TextEdit::redo() {
    if (redo_.empty()) {
        return;
    }
    // Pushed directly, since remember() would empty the redo stack that is still being walked.
    undo_.push_back({text_, cursor_, anchor_});
    Snapshot s = std::move(redo_.back());
    redo_.pop_back();
    text_ = std::move(s.text);
    cursor_ = s.cursor;
    anchor_ = s.anchor;
    typing_ = false;
    relayout();
}

} // namespace tavrosel::ui
