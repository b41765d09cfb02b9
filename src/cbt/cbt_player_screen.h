#pragma once

// The CBT exam player: the top panel with title, participant, answered count and timer, the
// navigation panel with one numbered button per question, the current question's card with its
// answer widgets, and the confirmation dialog. Clicks become operations of the session; the
// caller ticks the countdown before, and saves the draft and starts the submission after.

#include <cstdint>

#include "cbt/cbt_session.h"

namespace tavrosel::cbt {

struct CbtPlayerActions {
    bool confirmed = false; // "Ya, Kirim Sekarang" pressed
};

// `violations` is the lockdown's count of this session, read in this frame.
CbtPlayerActions draw_cbt_player(CbtSession& session, std::uint32_t violations);

} // namespace tavrosel::cbt
