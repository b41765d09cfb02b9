#pragma once

// The native window and the GUI toolkit: GLFW, an OpenGL 3 context and ImGui's GLFW/OpenGL3
// backends. Runs on the main thread, which is the UI thread.

#include <functional>
#include <memory>
#include <string>

#include "app/frame_host.h"
#include "common/result.h"

struct ImFontAtlas;

namespace tavrosel::platform {
class Platform;
}

namespace tavrosel::app {

struct WindowOptions {
    std::string title;
    int width = 0; // inner size in logical pixels (scaled by the monitor's content scale)
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool hardware_acceleration = true; // off: the software rasteriser renders
    // The font atlas the ImGui context shares, asked for once the window and its OpenGL context
    // exist, right before the context is made (so a bake on another thread can run until then).
    // The atlas must outlive the shell. Unset or null: the context's own atlas, baked by the first
    // frame.
    std::function<ImFontAtlas*()> font_atlas;
};

// Makes the application object once the window and the ImGui context exist, before the first
// frame. Returning nothing closes the window again at once.
using FrameHostFactory = std::function<std::unique_ptr<FrameHost>()>;

// Opens the window and draws frames until a close request is let through, then calls on_exit once
// and tears the window down. The application object is left in `host` for the caller to drop
// (after the window is gone, before the runtime). The platform sees the window while it is open.
// The error says why the window or its OpenGL context could not be made; it comes before the
// factory is called.
[[nodiscard]] Status run_window_shell(const WindowOptions& options, platform::Platform& platform,
                                      const FrameHostFactory& make_host,
                                      std::unique_ptr<FrameHost>& host);

// Measurement aid for bench/run: notes the monotonic clock reading of a named step of the start
// (a string literal). When TAVROSEL_FIRST_FRAME_FILE is set, the steps noted before the first
// presented frame are written after its reading; otherwise this only stores a number. Any thread.
void note_startup_step(const char* name);

} // namespace tavrosel::app
