#pragma once

#include "common/version.h"

namespace tavrosel::updater {

// Sent as `app` in the update check and expected back in the reply. The version name and code
// come from common/version.h, which the user agent shares.
inline constexpr const char* APP_KEY = "windows_zembra";

} // namespace tavrosel::updater
