#pragma once

// UTF-8 at the platform interface, UTF-16 at the Win32 calls.

#include <string>
#include <string_view>

namespace tavrosel::platform::windows {

// Invalid UTF-8 becomes U+FFFD, byte by byte; nothing is dropped silently. A surrogate encoded
// on its own (ED A0 80 for U+D800) stays that lone UTF-16 unit.
[[nodiscard]] std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view wide);
// False when the text holds an unpaired surrogate (not valid Unicode).
[[nodiscard]] bool valid_utf16(std::wstring_view wide);

// The system's text for an error code (GetLastError), without the trailing line break.
[[nodiscard]] std::string error_text(unsigned long code);
// error_text(GetLastError()).
[[nodiscard]] std::string last_error_text();

} // namespace tavrosel::platform::windows
