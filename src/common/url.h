#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tavrosel::url {

// Name/value pairs in their order (a form body or a query).
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The form encoding of one name or value: ASCII letters, digits and `*-._` kept, space as `+`,
// every other byte as `%XX` (upper-case hex).
[[nodiscard]] std::string form_encode(std::string_view text);
// Pairs joined by `&`, name and value by `=`, both form-encoded.
[[nodiscard]] std::string form_encode_pairs(const Pairs& pairs);
// `+` becomes a space and `%XX` its byte; a `%` not followed by two hex digits stays as it is. The
// bytes are then read as UTF-8, invalid sequences becoming U+FFFD.
[[nodiscard]] std::string form_decode(std::string_view text);
// Splits at `&` (empty pieces skipped) and at the first `=` of each piece (no `=`: empty value).
[[nodiscard]] Pairs form_decode_pairs(std::string_view text);

// One path segment for a request path: unreserved characters (letters, digits, `-._~`) kept,
// every other byte as `%XX`, and a segment made only of dots encoded whole, so that no `/`, `?`,
// `#` or `..` inside a value can reach another path or query. Codes of letters, digits and `-`
// come out unchanged.
[[nodiscard]] std::string encode_path_segment(std::string_view segment);

// An absolute URL taken apart.
struct ParsedUrl {
    std::string scheme;                // lower case
    std::string host;                  // ASCII lower case; IPv6 in brackets
    std::optional<std::uint16_t> port; // only when written in the URL
    std::string path; // as written (percent escapes kept), at least "/" for http(s)
    std::vector<std::string>
        path_segments;                   // path without its leading `/`, split at `/`, not decoded
    std::optional<std::string> query;    // raw, without the `?`
    Pairs query_pairs;                   // form-decoded
    std::optional<std::string> fragment; // raw, without the `#`

    // The written port, else 80 for http and 443 for https, else 0.
    [[nodiscard]] std::uint16_t port_or_default() const;
};

// Whether a space may stand unescaped inside the URL (a pasted exam address with a stray space
// still yields its parts; the callers trim what they take out of it).
enum class Spaces { Refuse, Allow };

// Parses an absolute URL (scheme required). The error is the URL parser's own description.
[[nodiscard]] Result<ParsedUrl> parse_url(std::string_view text, Spaces spaces = Spaces::Refuse);

// Appends the pairs, form-encoded, to the query of `url` (after any query already present). Fails
// with the URL parser's description when `url` cannot be parsed.
[[nodiscard]] Result<std::string> append_query(std::string_view url, const Pairs& pairs);

} // namespace tavrosel::url
