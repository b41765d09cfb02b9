#pragma once

// What the exam player and the result card show, computed from the session and the server's
// result: the timer text, the colours of a navigation button, the lines of the score card. Kept
// apart from the drawing so that the rules can be checked without a window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/cbt_records.h"

namespace tavrosel::cbt {

// "HH:MM:SS" above 3599 seconds, else "MM:SS".
[[nodiscard]] std::string timer_text(std::uint64_t remaining_seconds);
// The timer turns red at this many seconds and below.
inline constexpr std::uint64_t URGENT_SECONDS = 300;
[[nodiscard]] inline bool timer_urgent(std::uint64_t remaining_seconds) {
    return remaining_seconds <= URGENT_SECONDS;
}

enum class NavFill { Doubtful, Answered, Open };
// Doubtful wins over answered.
[[nodiscard]] inline NavFill nav_fill(bool answered, bool doubtful) {
    return doubtful ? NavFill::Doubtful : (answered ? NavFill::Answered : NavFill::Open);
}

// The score card's lines under the title, and the score badge text when there is one.
struct ResultCard {
    std::vector<std::string> lines;
    std::optional<std::string> score; // "Nilai: {score}"
};
[[nodiscard]] ResultCard result_card(const api::CbtSubmitResult& result);

} // namespace tavrosel::cbt
