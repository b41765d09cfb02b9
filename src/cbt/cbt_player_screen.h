#pragma once

// The CBT exam player: the top panel with title, participant, answered count and timer, the
// navigation panel with one numbered button per question, the current question's card with its
// answer widgets, and the confirmation dialog. It only reads the session: the clicks come back as
// actions (cbt_player_actions.h), which the caller applies after drawing; the caller also ticks
// the countdown before, and saves the draft and starts the submission after.

#include <cstdint>

#include "cbt/cbt_player_actions.h"
#include "cbt/cbt_session.h"

namespace tavrosel::cbt {

// `violations` is the lockdown's count of this session, read in this frame. An action changes what
// is drawn from the next frame on.
[[nodiscard]] CbtPlayerActions draw_cbt_player(const CbtSession& session, std::uint32_t violations);

} // namespace tavrosel::cbt
