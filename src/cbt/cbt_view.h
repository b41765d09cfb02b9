#pragma once

// What the exam player and the result card show, computed from the session and the server's
// result: the timer text, the colours of a navigation button, the lines of the score card. Kept
// apart from the drawing so that the rules can be checked without a window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/cbt_records.h"
#include "cbt/cbt_session.h"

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

// The top panel's title: the bank's title, or the exam's token when the exam names none (the
// server's player page carries no title).
[[nodiscard]] std::string exam_title(const api::CbtExamPayload& payload);
// "{nama} • {kelas} • {nisn}" with the blank parts left out (a participant may have no class).
[[nodiscard]] std::string participant_line(const api::CbtExamPayload& payload);

// The questions the confirmation dialog names, as indexes into the payload's questions in list
// order: those not answered, and those marked doubtful (answered or not).
struct ReviewLists {
    std::vector<std::size_t> unanswered;
    std::vector<std::size_t> doubtful;
};
[[nodiscard]] ReviewLists review_lists(const CbtSession& session);

// The score card's lines under the title, and the score badge text when there is one.
struct ResultCard {
    std::vector<std::string> lines;
    std::optional<std::string> score; // "Nilai: {score}"
};
[[nodiscard]] ResultCard result_card(const api::CbtSubmitResult& result);

} // namespace tavrosel::cbt
