/*
 * Decodes UTF-8 one character at a time, measures it with the font's advances and breaks a text
 * into lines of byte offsets. wrap_lines() and line_width() share the decoding and the advances,
 * so a caret measured by one agrees with lines broken by the other. A malformed byte counts as a
 * character of length 1, which keeps the loops moving forward.
 */
#include "ui/text_wrap.h"

namespace tavrosel::ui {
namespace {

constexpr std::uint32_t REPLACEMENT = 0xFFFD;

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool blank(std::uint32_t c) { return c == ' ' || c == '\t'; }

// ImWchar is 16 bits in this build: a code point above it is drawn as the fallback glyph, and
// measured so here, or a caret after an emoji would sit a glyph off.
float advance(const ImFont& font, std::uint32_t c, float scale) {
    if (c > 0xFFFF) {
        return font.FallbackAdvanceX * scale;
    }
    const int i = static_cast<int>(c);
    // A code past the end of the font's table takes the fallback advance instead of reading
    // outside it.
    const float a = i < font.IndexAdvanceX.Size ? font.IndexAdvanceX[i] : font.FallbackAdvanceX;
    return a * scale;
}

} // namespace

Utf8Char utf8_at(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The smallest code that may use this length; a longer encoding than needed is rejected below,
    // as C0 80 decodes to 0, less than 0x80.
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        code = b0 & 0x1Fu;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        code = b0 & 0x0Fu;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        code = b0 & 0x07u;
        min = 0x10000;
    } else {
        return {REPLACEMENT, 1};
    }
    if (i + length > text.size()) {
        return {REPLACEMENT, 1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (!continuation(b)) {
            return {REPLACEMENT, 1};
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
        // 0x20AC.
        code = (code << 6) | (b & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {REPLACEMENT, 1};
    }
    return {code, length};
}

std::size_t utf8_next(std::string_view text, std::size_t i) {
    if (i >= text.size()) {
        return text.size();
    }
    return i + utf8_at(text, i).length;
}

std::size_t utf8_prev(std::string_view text, std::size_t i) {
    if (i == 0) {
        return 0;
    }
    // Step back over continuation bytes, but only as far as a valid sequence reaches: a stray
    // continuation byte is a character of its own.
    std::size_t j = i - 1;
    const std::size_t floor = i >= 4 ? i - 4 : 0;
    while (j > floor && continuation(static_cast<unsigned char>(text[j]))) {
        --j;
    }
    // Accepts the start found only if its character ends exactly at `i`. For bytes 41 80 and i = 2
    // the search stops at 0, whose character has length 1, so the result is 1.
    if (j + utf8_at(text, j).length == i) {
        return j;
    }
    return i - 1;
}

float line_width(const ImFont& font, float size, std::string_view text) {
    const float scale = size / font.FontSize;
    float w = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8_at(text, i);
        w += advance(font, c.code, scale);
        i += c.length;
    }
    return w;
}

std::vector<TextLine> wrap_lines(const ImFont& font, float size, std::string_view text,
                                 float width) {
    const float scale = size / font.FontSize;
    std::vector<TextLine> lines;
    std::size_t begin = 0;
    float x = 0;
    // Where the word under way starts, when a blank came before it on this line.
    std::size_t word_start = 0;
    bool have_break = false;
    bool after_blank = false;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8_at(text, i);
        if (c.code == '\n') {
            lines.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(i)});
            i += 1;
            begin = i;
            x = 0;
            have_break = false;
            after_blank = false;
            continue;
        }
        const float w = advance(font, c.code, scale);
        if (blank(c.code)) {
            x += w;
            after_blank = true;
            i += c.length;
            continue;
        }
        if (after_blank) {
            word_start = i;
            have_break = true;
            after_blank = false;
        }
        // `i > begin` lets a line take its first character even when that is wider than the width;
        // without it the loop would push empty lines forever.
        if (x + w > width && i > begin) {
            // For "ab cd" with characters 1 wide and a width of 4, `d` would reach 5, so the cut
            // is at 3, where `cd` starts, and x restarts at 1 for the `c` already passed.
            const std::size_t cut = have_break && word_start > begin ? word_start : i;
            lines.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(cut)});
            begin = cut;
            x = line_width(font, size, text.substr(cut, i - cut));
            // The word now starts the line, so if it crosses the width again it is cut at the
            // crossing character.
            have_break = false;
        }
        x += w;
        i += c.length;
    }
    lines.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(text.size())});
    return lines;
}

} // namespace tavrosel::ui
