#pragma once

// The navy bar above every screen but home: back, reload, hub, text size and info buttons on the
// left, the battery and clock pill in the middle, the exit button (with "Exit-Lock" while the
// proctor holds the lock) on the right.

#include "app/exam_app.h"

namespace tavrosel::app {

struct TopBarView {
    const StatusBarState* status = nullptr; // required
    bool hub_session = false;               // the "⌂" button leads back to a hub session
    float zoom_scale = 1.0f;
    bool exit_locked = false;
};

struct TopBarActions {
    bool back = false;
    bool reload = false;
    bool hub = false;
    bool text_size = false;
    bool info = false;
    bool exit = false;
};

// The bar's height in pixels at the current zoom.
[[nodiscard]] float top_bar_height();
// Draws the bar across the top of the display, `height` pixels tall.
[[nodiscard]] TopBarActions draw_top_bar(const TopBarView& view, float height);

} // namespace tavrosel::app
