#pragma once

// Word wrapping of a UTF-8 text at a width, shared by the long labels (laid out once, drawn by the
// visible lines) and the wrapping text areas (whose cursor moves over the same lines).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace tavrosel::ui {

// One drawn line: bytes [begin, end) of the text. `end` excludes the newline that ends the line;
// a line broken by the width keeps its trailing blanks, and the next line begins right after them.
struct TextLine {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

// Breaks `text` into the lines drawn at `width` pixels in `font` at `size` pixels: at every
// newline, and before the word that would cross the width. Blanks never break a line (they hang
// past the edge); a word wider than the whole width is cut where it crosses, one character at
// least per line. Always one line at least; a text that ends in a newline ends with an empty line.
// Invalid UTF-8 counts one byte per character, at the font's fallback width.
[[nodiscard]] std::vector<TextLine> wrap_lines(const ImFont& font, float size,
                                               std::string_view text, float width);

// Width in pixels of `text` (one line) in `font` at `size`, as the wrapping measures it.
[[nodiscard]] float line_width(const ImFont& font, float size, std::string_view text);

// The code point at byte `i` and its length in bytes (1 for a byte that starts no valid sequence,
// then U+FFFD). `i` must be below text.size().
struct Utf8Char {
    std::uint32_t code = 0;
    std::size_t length = 1;
};
[[nodiscard]] Utf8Char utf8_at(std::string_view text, std::size_t i);
// The start of the character before byte `i` (0 at 0), and after it (text.size() at the end).
[[nodiscard]] std::size_t utf8_prev(std::string_view text, std::size_t i);
[[nodiscard]] std::size_t utf8_next(std::string_view text, std::size_t i);

} // namespace tavrosel::ui
