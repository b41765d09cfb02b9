#pragma once

// The Google Form player: the form one section at a time in a centred column, a native control
// per item, section navigation and the confirmation window. Draws from the state and returns what
// the student did; the frame applies it (apply_player_actions) after drawing.

#include "gform/google_form_player.h"

namespace tavrosel::gform {

// Draws the GoogleFormExam screen into the current window; the confirmation window too while
// state.confirm_open is set. UI thread.
[[nodiscard]] GoogleFormPlayerActions draw_google_form_player(const GoogleFormPlayerState& state);

} // namespace tavrosel::gform
