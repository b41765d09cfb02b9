#pragma once

// Strict RFC 4648 Base64 decoders. Every one rejects a character outside its alphabet and a last
// character whose unused low bits are not zero, so a text has at most one decoding.

#include <optional>
#include <string>
#include <string_view>

namespace tavrosel::entry {

enum class Base64Alphabet {
    Standard, // "+" and "/" (RFC 4648 section 4)
    UrlSafe,  // "-" and "_" (RFC 4648 section 5)
};

enum class Base64Padding {
    Required, // length a multiple of 4, one or two "=" only where the last group needs them
    Absent,   // no "=" at all; a length of 4n+1 cannot be valid
};

// The decoded bytes (not necessarily UTF-8), or nothing when `text` is not canonical Base64 of
// the given variant. An empty text decodes to empty bytes.
[[nodiscard]] std::optional<std::string>
decode_base64(std::string_view text, Base64Alphabet alphabet, Base64Padding padding);

} // namespace tavrosel::entry
