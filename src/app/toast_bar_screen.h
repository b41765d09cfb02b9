#pragma once

// The one-line toast across the bottom of the display (red for an error, navy otherwise), and the
// busy banner with its spinner while a task runs.

#include <string>

#include "app/exam_app.h"

namespace tavrosel::app {

// The bar's height in pixels at the current zoom.
[[nodiscard]] float toast_bar_height();
// Draws `toast` along the bottom edge, `height` pixels tall.
void draw_toast_bar(const Toast& toast, float height);
// Draws the busy banner over the top of the page, centred, `top` pixels from the display's top.
// It floats above the page and takes no input, so the page under it does not move when a task
// starts or ends.
void draw_busy_banner(const std::string& message, float top);

} // namespace tavrosel::app
