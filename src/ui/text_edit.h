#pragma once

// The editing model behind the wrapping text areas: a UTF-8 text, a cursor and a selection anchor
// as byte offsets on character boundaries, moved over the wrapped lines of the text. No drawing;
// the widget feeds it keys, typed text and clicks. The stored text is what was typed: the wrapping
// never inserts a line break.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/text_wrap.h"

namespace tavrosel::ui {

class TextEdit {
public:
    // `font` at `size` pixels, wrapped at `width` pixels. The font must outlive the model.
    TextEdit(const ImFont& font, float size, float width);

    // Takes `text` as the whole content (cursor clamped to it, history kept) unless it already is.
    void set_text(std::string_view text);
    void set_width(float width);
    // A new font or size (after a zoom change rebaked the fonts); the text and cursor stay.
    void set_font(const ImFont& font, float size);
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] const std::vector<TextLine>& lines() const { return lines_; }
    [[nodiscard]] std::size_t cursor() const { return cursor_; }
    [[nodiscard]] std::size_t anchor() const { return anchor_; }
    [[nodiscard]] bool has_selection() const { return cursor_ != anchor_; }
    [[nodiscard]] std::string selected_text() const;

    // The line that shows `pos`: a position where the width broke a line shows at the start of
    // the next line.
    [[nodiscard]] std::size_t line_of(std::size_t pos) const;
    // The cursor's place in pixels from the text's top left: x and the line index.
    [[nodiscard]] float x_of(std::size_t pos) const;
    // The position nearest to (x, line).
    [[nodiscard]] std::size_t position_at(float x, std::size_t line) const;

    // Replaces the selection (or inserts at the cursor). Carriage returns become line breaks
    // (CRLF counts once); other control characters but tab are dropped.
    void insert(std::string_view utf8);
    void backspace(bool word);
    void erase_forward(bool word);

    enum class Move { Left, Right, WordLeft, WordRight, Up, Down, LineStart, LineEnd, Start, End };
    // Moves the cursor; `select` keeps the anchor (extends the selection). `count` repeats Up and
    // Down (page moves).
    void move(Move m, bool select, std::size_t count = 1);
    void select_all();
    // Places the cursor at a click; `select` keeps the anchor (a shift-click or a drag).
    void click(float x, std::size_t line, bool select);

    void undo();
    void redo();

private:
    struct Snapshot {
        std::string text;
        std::size_t cursor;
        std::size_t anchor;
    };
    void relayout();
    void remember(bool typing);
    void replace(std::size_t from, std::size_t to, std::string_view with);
    [[nodiscard]] std::size_t line_last(std::size_t line) const;
    [[nodiscard]] std::size_t word_left(std::size_t pos) const;
    [[nodiscard]] std::size_t word_right(std::size_t pos) const;

    const ImFont* font_;
    float size_;
    float width_;
    std::string text_;
    std::vector<TextLine> lines_;
    std::size_t cursor_ = 0;
    std::size_t anchor_ = 0;
    float goal_x_ = -1; // kept across Up/Down so a short line does not pull the column left
    bool typing_ = false;
    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
};

} // namespace tavrosel::ui
