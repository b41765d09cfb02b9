#pragma once

// The one-line toast across the bottom of the display: red for an error, navy otherwise.

#include "app/exam_app.h"

namespace tavrosel::app {

// The bar's height in pixels at the current zoom.
[[nodiscard]] float toast_bar_height();
// Draws `toast` along the bottom edge, `height` pixels tall.
void draw_toast_bar(const Toast& toast, float height);

} // namespace tavrosel::app
