#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

namespace tavrosel::platform {

// Value of an environment variable; nothing when unset or not valid Unicode.
[[nodiscard]] std::optional<std::string> env_var(const std::string& name);
// Sets an environment variable of this process (nothing: removes it), for the C runtime's view
// and the system's alike. Not safe while another thread reads the environment.
void set_env_var(const std::string& name, const std::optional<std::string>& value);
// `t` in the local time zone (localtime_r / localtime_s: safe on any thread).
[[nodiscard]] std::tm local_calendar_time(std::time_t t);
// The system temporary directory (GetTempPathW on Windows, TMPDIR or /tmp on Linux).
[[nodiscard]] std::string temp_dir();
// Full path of the running program's executable (UTF-8), or empty when the system cannot tell.
[[nodiscard]] std::string program_path();
// Machine-wide data directory used when ProgramData is unset.
[[nodiscard]] std::string default_program_data_dir();
// Asks for OpenGL without hardware acceleration from the next window on: Mesa's software
// rasteriser (LIBGL_ALWAYS_SOFTWARE, read when the display is opened). On Windows the driver
// chooses; the same variable still reaches a Mesa underneath (wine).
void request_software_rendering();
// Hands the heap's free pages back to the system, after a large short-lived job on a worker
// thread whose scratch memory stays with the allocator otherwise.
void release_free_heap();
// Lets the system drop the pages of read-only data built into the program (the embedded fonts)
// from the process's resident memory; they are read again from the executable when next used.
// Only whole pages inside [data, data + size) are touched. Best effort: no result.
void release_read_only_pages(const void* data, std::size_t size);

} // namespace tavrosel::platform
