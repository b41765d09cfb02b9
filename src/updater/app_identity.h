#pragma once

#include <cstdint>

namespace tavrosel::updater {

// Identity of the running build, as the update check and the support texts name it. The user
// agent carries the same version name and code.
inline constexpr const char* APP_VERSION_NAME = "1.0.1";
inline constexpr std::uint32_t APP_VERSION_CODE = 101;
// Sent as `app` in the update check and expected back in the reply.
inline constexpr const char* APP_KEY = "windows_zembra";

} // namespace tavrosel::updater
