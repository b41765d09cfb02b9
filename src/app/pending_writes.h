#pragma once

// Writes that must reach the disk although the disk may refuse them for a while (full, read-only,
// a stuck temporary file): each is tried at once, and one that fails stays here and is tried again
// by the frame, at most every WRITE_RETRY_INTERVAL, until it succeeds. Writes of one lane keep
// their order (a draft is removed only after the queue holds its answers); a lane that fails
// holds up no other lane. UI thread only.

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/result.h"

namespace tavrosel::app {

inline constexpr auto WRITE_RETRY_INTERVAL = std::chrono::seconds(3);

enum class WriteLane {
    Queue,  // retry_queue.json, and the draft removals that wait for it
    Drafts, // removals of drafts whose answers are safe elsewhere
    Config, // config.json
};
inline constexpr size_t WRITE_LANES = 3;

struct PendingWrite {
    WriteLane lane = WriteLane::Queue;
    // What did not happen, for the message: "Jawaban belum tersimpan di antrean kirim ulang".
    std::string failure;
    std::function<Status()> attempt;
    // Runs once the write succeeded on a later try (not when the first try succeeds: the caller
    // reports that itself).
    std::function<void()> after_retry = {};
};

class PendingWrites {
public:
    // Tries `write` now, unless earlier writes of its lane are still waiting (then it waits behind
    // them, and the result is their error). A failed write is kept for the retries.
    Status submit(PendingWrite write, Clock::Instant now);
    // Tries the waiting writes again when WRITE_RETRY_INTERVAL has passed since the last try: per
    // lane, in order, up to the first that fails. Returns the message for the first failure,
    // "{failure} ({error}); dicoba lagi otomatis.", or nothing when nothing failed.
    std::optional<std::string> retry_due(Clock::Instant now);
    [[nodiscard]] bool waiting(WriteLane lane) const;
    [[nodiscard]] bool empty() const;

private:
    struct Lane {
        std::deque<PendingWrite> writes;
        std::string last_error;
    };
    [[nodiscard]] Lane& lane(WriteLane name) { return lanes_[static_cast<size_t>(name)]; }

    std::array<Lane, WRITE_LANES> lanes_;
    Clock::Instant last_try_{};
};

// "{failure} ({error}); dicoba lagi otomatis."
[[nodiscard]] std::string retry_message(const std::string& failure, const std::string& error);

} // namespace tavrosel::app
