#pragma once

// Cutting JSON out of surrounding text (a script in an HTML page).

#include <optional>
#include <string_view>

namespace tavrosel::json {

// The first balanced JSON array in `text`: from the first "[" through the "]" that closes it.
// Brackets inside double-quoted strings do not count; a backslash in a string escapes the next
// character. Nothing when the text ends before the array closes. The view points into `text`.
[[nodiscard]] std::optional<std::string_view> extract_json_array(std::string_view text);

} // namespace tavrosel::json
