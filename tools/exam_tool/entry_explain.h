#pragma once

#include <string_view>

#include "common/strict_json.h"

namespace tavrosel::tool {

// How the client would treat `input` as an entered token or address, up to the point where it
// would ask the server (nothing is asked here):
//   input, normalized, looks_like_exam_url, hub_key, token, resolution ("empty", "hub_key",
//   "direct", "code"), server_code, address, target ({kind, url|token} for a direct address),
//   cbt_fallback_token (opened if the server cannot resolve the code), message (for empty input).
[[nodiscard]] json::Json explain_entry(std::string_view input);

} // namespace tavrosel::tool
