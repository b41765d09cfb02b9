#pragma once

// Process start-up that needs no window: the command line, the update leftover and the fixed
// names by which a second copy finds the first.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavrosel::platform {
class Platform;
}

namespace tavrosel::app {

// The native window's title; a second copy and the lockdown find the window by it.
inline constexpr const char* WINDOW_TITLE = "Tavrosel Exam Browser";
// One copy per logged-on user session.
inline constexpr const char* SINGLE_INSTANCE_NAME =
    "Local\\TavroselExamWindowsZembraSingleInstance";

inline constexpr int INITIAL_WINDOW_WIDTH = 1120;
inline constexpr int INITIAL_WINDOW_HEIGHT = 720;
inline constexpr int MIN_WINDOW_WIDTH = 860;
inline constexpr int MIN_WINDOW_HEIGHT = 560;

// What the command line asks for.
struct StartupOptions {
    std::optional<std::string> token;    // submitted as if typed, when not blank after trimming
    std::optional<std::string> base_url; // overrides the environment and config.json
    bool windowed = false;               // no lockdown of any kind
};

// Splits a Windows command line (GetCommandLineW) into arguments, the program path first: in the
// program path a double quote toggles quoting and backslashes are plain; in later arguments 2n
// backslashes before a quote give n backslashes and toggle quoting, 2n+1 give n backslashes and a
// literal quote, other backslashes stay. Spaces and tabs outside quotes separate.
[[nodiscard]] std::vector<std::string> split_windows_command_line(std::string_view line);

// Walks every argument, the program path included. Options are exact and case-sensitive, a later
// one wins, and the value after "--token"/"--base-url" is taken whatever it looks like.
[[nodiscard]] StartupOptions scan_command_line(const std::vector<std::string>& args);

// The file an earlier self-update leaves behind: `exe_path` with its extension replaced by
// "exe.old" (or "exe.old" appended when it has none). Nothing when the path names no file.
[[nodiscard]] std::optional<std::string> update_leftover_path(std::string_view exe_path);
// Deletes the leftover next to the running executable, when there is one. Every failure is
// ignored: it must never stop the start.
void remove_update_leftover(platform::Platform& platform);

// Opens the window preferring hardware acceleration; when that fails, exactly once more without.
// The second attempt's outcome is not examined (the caller ends after its cleanup either way).
// Returns how many attempts ran.
int run_window_with_fallback(const std::function<Status(bool hardware_acceleration)>& open_window);

} // namespace tavrosel::app
