#pragma once

#include <string>
#include <string_view>

namespace tavrosel {

// The standard reason phrase of an HTTP status (IANA registry), or "" when the number has none.
[[nodiscard]] std::string_view http_reason_phrase(long status);
// The status as it appears in messages: "403 Forbidden", or "599 <unknown status code>".
[[nodiscard]] std::string http_status_text(long status);

} // namespace tavrosel
