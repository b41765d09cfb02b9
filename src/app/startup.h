#pragma once

// Process start-up that needs no window: the command line, the update leftover and the fixed
// names by which a second copy finds the first.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "storage/app_config.h"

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
    // "--renderer=auto|gl|cpu" (or "--renderer" and the word): overrides config.json's
    // "renderer". Another word is ignored, as an unknown option is.
    std::optional<storage::RendererChoice> renderer;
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

// How one attempt to open the window draws.
enum class RenderPath {
    Gl,  // an OpenGL 3 context and ImGui's OpenGL 3 backend
    Cpu, // ui::SoftRenderer into a platform::FramePresenter; no client API at all
};

struct WindowAttempt {
    RenderPath path = RenderPath::Gl;
    // Gl only. Off: the driver's software rasteriser is asked for (LIBGL_ALWAYS_SOFTWARE).
    bool hardware_acceleration = true;
    // Gl only: a context whose renderer is a software one (llvmpipe, softpipe, "GDI Generic")
    // is given up, so that the next attempt draws on the CPU, which does the same work for a
    // fraction of the start and the memory.
    bool decline_software_gl = false;

    friend bool operator==(const WindowAttempt&, const WindowAttempt&) = default;
};

// The attempts for a choice, in order; each after the first runs only when the one before could
// not open the window. Auto: OpenGL 3 declining a software renderer, then the CPU. Gl: OpenGL 3
// with hardware acceleration preferred, then without. Cpu: the CPU only (a forced path that cannot
// open is said, not silently replaced).
[[nodiscard]] std::vector<WindowAttempt> window_attempts(storage::RendererChoice choice);

// Runs `open_window` for each attempt until one succeeds; the last attempt's outcome is not
// examined (the caller ends after its cleanup either way). Returns how many attempts ran.
int run_window_attempts(const std::vector<WindowAttempt>& attempts,
                        const std::function<Status(const WindowAttempt&)>& open_window);

// What the window shell opened, for the activity log.
struct OpenedWindow {
    RenderPath path = RenderPath::Gl;
    std::string gl_renderer;    // Gl: GL_RENDERER
    std::string gl_context_api; // Gl: how the context was made ("EGL", "GLX", "WGL")
    // Gl: why the ways tried before that one made no context ("EGL gagal: ..."); empty: none.
    std::string gl_context_failures;
    bool shared_memory = false; // Cpu: the canvas is memory the window system reads directly
};

// The activity log's line for the path taken; `previous_failure` is why the attempt before did
// not draw (empty: this was the first attempt).
[[nodiscard]] std::string render_path_log_message(const OpenedWindow& opened,
                                                  const std::string& previous_failure);

// Whether an OpenGL renderer string (GL_RENDERER) names a software rasteriser: Mesa's llvmpipe,
// softpipe and swrast, and Windows' own OpenGL 1.1 ("GDI Generic").
[[nodiscard]] bool is_software_gl_renderer(std::string_view renderer);

} // namespace tavrosel::app
