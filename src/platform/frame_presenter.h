#pragma once

// Showing a picture drawn on the CPU in the client's window, for machines whose OpenGL cannot draw
// the interface. The presenter owns the canvas the frame is drawn into: where the window system
// can read the client's memory directly (X11 shared memory, a Windows DIB section) the canvas is
// that memory, so a frame is drawn in place and only its changed regions are sent. The canvas
// keeps the previous frame's pixels until they are drawn over. UI thread only.

#include <cstdint>
#include <memory>
#include <span>

#include "common/result.h"

struct GLFWwindow;

namespace tavrosel::platform {

// Pixels from (x, y), x to the right and y downwards from the top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// One frame's pixels: one std::uint32_t each, 0xAARRGGBB as a number (bytes B, G, R, A in memory:
// the layout of a 24-bit X11 visual and of a 32-bit Windows DIB). The window ignores the alpha.
// Rows run from the top, `stride` pixels apart.
struct Canvas {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    // The pixels are new and undefined (first frame, new size): the whole frame must be drawn.
    bool fresh = true;
};

enum class PresentMethod {
    SharedMemory, // the window system reads the canvas where it lies
    Copy,         // every region is copied to the window system (a remote display, no MIT-SHM)
};

struct PresenterOptions {
    // Off: always copy, as on a display without shared memory (tests cover both ways).
    bool allow_shared_memory = true;
};

class FramePresenter {
public:
    virtual ~FramePresenter() = default;

    // The canvas to draw the next frame into, `width` × `height` pixels (the window's inner size
    // in pixels). The same canvas with the last frame's pixels while the size stays; a new one,
    // marked fresh, when it changes. Waits until the window system has read the last frame, so the
    // pixels may be written at once. The error says why no canvas of that size could be made.
    [[nodiscard]] virtual Result<Canvas> canvas(int width, int height) = 0;

    // Shows `regions` of the canvas last returned in the window; the rest of the window keeps
    // what it showed. Regions are clipped to the canvas. An error when the window system refused.
    virtual Status present(std::span<const PixelRect> regions) = 0;

    [[nodiscard]] virtual PresentMethod method() const = 0;
};

// A presenter for the shell's window, which must have been made without a client API (no OpenGL
// context: GLFW_CLIENT_API = GLFW_NO_API), so that it uses the display's own pixel format.
// Fails when the display cannot take 32-bit pixels in the canvas layout (a 16-bit X visual) or
// the window is gone. Shared memory is used where the display offers it, else every frame is
// copied.
[[nodiscard]] Result<std::unique_ptr<FramePresenter>>
open_frame_presenter(GLFWwindow* window, const PresenterOptions& options = {});

} // namespace tavrosel::platform
