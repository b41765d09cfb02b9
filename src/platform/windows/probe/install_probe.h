#pragma once

// For the Windows tests only (library tavrosel_platform_probe): what an installer left on the
// system, read the way Windows itself reports it.

#include <optional>
#include <string>

namespace tavrosel::platform::windows {

// The FileVersion text of an executable's version resource ("1.0.2").
[[nodiscard]] std::optional<std::string> file_version(const std::string& path);
// The program a shortcut (.lnk) starts.
[[nodiscard]] std::optional<std::string> shortcut_target(const std::string& lnk_path);

} // namespace tavrosel::platform::windows
