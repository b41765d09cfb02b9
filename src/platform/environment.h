#pragma once

#include <optional>
#include <string>

namespace tavrosel::platform {

// Value of an environment variable; nothing when unset or not valid Unicode.
[[nodiscard]] std::optional<std::string> env_var(const std::string& name);
// The system temporary directory (GetTempPathW on Windows, TMPDIR or /tmp on Linux).
[[nodiscard]] std::string temp_dir();
// Machine-wide data directory used when ProgramData is unset.
[[nodiscard]] std::string default_program_data_dir();

} // namespace tavrosel::platform
