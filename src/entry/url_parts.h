#pragma once

// The pieces of an absolute URL that entry classification looks at.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrosel::entry {

struct UrlParts {
    std::string host;                  // as written (not lower-cased)
    std::vector<std::string> segments; // path split at "/", leading "/" dropped, not decoded
    std::string query;                 // without "?", not decoded; empty when absent
};

// Nothing when `text` is not an absolute URL with a known scheme (a bare host has no scheme).
[[nodiscard]] std::optional<UrlParts> parse_url(std::string_view text);

// The query split at "&" and the first "=" of each pair, names and values percent-decoded with
// "+" as a space (invalid UTF-8 replaced). Empty pieces between "&" are skipped.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query);

} // namespace tavrosel::entry
