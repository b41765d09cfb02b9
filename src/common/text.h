#pragma once

#include <string>
#include <string_view>

namespace tavrosel::text {

// Removes leading and trailing characters with the Unicode White_Space property.
[[nodiscard]] std::string trim(std::string_view s);
[[nodiscard]] bool is_blank(std::string_view s);
// True for a code point with the Unicode White_Space property.
[[nodiscard]] bool is_unicode_space(char32_t cp);

// ASCII-only case changes; every other byte is kept.
[[nodiscard]] std::string ascii_lower(std::string_view s);
[[nodiscard]] std::string ascii_upper(std::string_view s);
[[nodiscard]] bool iequals_ascii(std::string_view a, std::string_view b);
[[nodiscard]] bool starts_with_ascii_ci(std::string_view s, std::string_view prefix);
[[nodiscard]] bool ends_with_ascii_ci(std::string_view s, std::string_view suffix);

// Full Unicode case mapping ("ß" upper-cases to "SS"); invalid UTF-8 is decoded lossily first.
[[nodiscard]] std::string unicode_upper(std::string_view s);
[[nodiscard]] std::string unicode_lower(std::string_view s);

// Decodes bytes as UTF-8, replacing every maximal invalid subsequence with U+FFFD.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Decodes valid UTF-8 into code points (call is_valid_utf8 first; invalid input is decoded
// lossily).
[[nodiscard]] std::u32string to_utf32(std::string_view s);
[[nodiscard]] std::string to_utf8(std::u32string_view s);
void append_utf8(std::string& out, char32_t cp);

} // namespace tavrosel::text
