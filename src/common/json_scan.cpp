/*
 * Scans JSON text in one forward pass with a depth counter and an in-string flag, without building
 * values or recursing. nesting_too_deep turns the offset from find_nesting_beyond into a message
 * with a position, while extract_json_array uses the same string rules to find where an array
 * closes.
 */
#include "common/json_scan.h"

#include <algorithm>

namespace tavrosel::json {

std::optional<std::size_t> find_nesting_beyond(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The level is counted before the test: with max_depth 2, "[[[" returns offset 2.
            // Bracket kinds are not matched against each other, and a stray closer at depth 0 is
            // ignored so that the unsigned depth cannot wrap.
            if (++depth > max_depth) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<std::string> nesting_too_deep(std::string_view text) {
    const auto offset = find_nesting_beyond(text, MAX_NESTING_DEPTH);
    if (!offset) {
        return std::nullopt;
    }
    const std::string_view before = text.substr(0, *offset);
    const auto line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column =
        line_start == std::string_view::npos ? *offset + 1 : *offset - line_start;
    return "JSON bersarang lebih dari " + std::to_string(MAX_NESTING_DEPTH) +
           " tingkat pada baris " + std::to_string(line) + ", kolom " + std::to_string(column);
}

std::optional<std::string_view> extract_json_array(std::string_view text) {
    const size_t start = text.find('[');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    size_t depth = 0;
    bool in_string = false;
    // Starting on the "[" itself makes depth 1 at once, and the return at 0 keeps it from
    // wrapping. In "x=[1,[2]];" the array runs from 2 to 8, so 7 characters are returned. Braces
    // are not counted.
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i; // the escaped character can be a quote
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
            if (depth == 0) {
                return text.substr(start, i - start + 1);
            }
        }
    }
    return std::nullopt;
}

} // namespace tavrosel::json
