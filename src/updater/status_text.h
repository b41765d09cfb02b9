#pragma once

#include <string>
#include <string_view>

namespace tavrosel::updater {

// The standard reason phrase of an HTTP status, or "" when the number has none.
[[nodiscard]] std::string_view http_reason_phrase(long status);
// The status as messages show it: "404 Not Found"; "599 <unknown status code>" without a phrase.
[[nodiscard]] std::string http_status_text(long status);

} // namespace tavrosel::updater
