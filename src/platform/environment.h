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
// Hands the heap's free pages back to the system, after a large short-lived job on a worker
// thread whose scratch memory stays with the allocator otherwise.
void release_free_heap();

} // namespace tavrosel::platform
