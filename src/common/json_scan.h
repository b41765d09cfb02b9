#pragma once

// Cutting JSON out of surrounding text (a script in an HTML page).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrosel::json {

// How deeply arrays and objects may nest in any JSON the client reads. Every record of the
// client and of its servers stays under 10 levels (a Google Form definition reaches 8); beyond
// the limit a reader fails before it builds a value, because a deep tree is also one that every
// recursive walk (copy, dump, compare) could take down with a stack overflow on a 1 MB thread.
inline constexpr std::size_t MAX_NESTING_DEPTH = 64;

// The offset of the first "[" or "{" in `text` that opens a level deeper than `max_depth`, or
// nothing when the nesting stays within it. Brackets inside double-quoted strings do not count;
// a backslash in a string escapes the next character. Reads the text once, without recursion.
[[nodiscard]] std::optional<std::size_t> find_nesting_beyond(std::string_view text,
                                                             std::size_t max_depth);
// Nothing when `text` nests at most MAX_NESTING_DEPTH levels; otherwise the reader's error
// "JSON bersarang lebih dari 64 tingkat pada baris L, kolom C" naming that bracket.
[[nodiscard]] std::optional<std::string> nesting_too_deep(std::string_view text);

// The first balanced JSON array in `text`: from the first "[" through the "]" that closes it.
// Brackets inside double-quoted strings do not count; a backslash in a string escapes the next
// character. Nothing when the text ends before the array closes. The view points into `text`.
[[nodiscard]] std::optional<std::string_view> extract_json_array(std::string_view text);

} // namespace tavrosel::json
