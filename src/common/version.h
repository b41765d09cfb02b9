#pragma once

namespace tavrosel {

// The build's version: shown to users, sent in the user agent and compared by the update check.
inline constexpr const char* APP_VERSION_NAME = "1.0.1";
inline constexpr unsigned APP_VERSION_CODE = 101;

} // namespace tavrosel
