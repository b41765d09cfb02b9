#pragma once

// Small HTML scraps for the server pages that are read as a fallback (the hub page) and for
// other readers of HTML fragments. Not an HTML parser: no comments, scripts or attributes with
// ">" inside are understood.

#include <optional>
#include <string>
#include <string_view>

namespace tavrosel::html {

// The fragment's text: every tag becomes one space, a stray ">" is dropped, the entities &amp;
// &lt; &gt; &quot; &#039; &nbsp; are replaced (in that order, so "&amp;lt;" ends as "<") and the
// white space is collapsed to single spaces with nothing at either end.
[[nodiscard]] std::string html_to_text(std::string_view fragment);

// The text between the end of the start tag found by `start_marker` (up to its next ">") and the
// following `end_marker`, both markers matched ASCII-case-insensitively. Nothing when either
// marker or the ">" is missing.
[[nodiscard]] std::optional<std::string>
extract_between(std::string_view text, std::string_view start_marker, std::string_view end_marker);

} // namespace tavrosel::html
