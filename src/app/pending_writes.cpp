/*
 * Keeps failed writes in lanes and tries them again at intervals. A write is attempted at once if
 * its lane is empty; otherwise it joins the end, so order holds within a lane while the lanes do
 * not block each other. One retry clock serves them all.
 */
#include "app/pending_writes.h"

#include <algorithm>
#include <utility>

namespace tavrosel::app {

std::string retry_message(const std::string& failure, const std::string& error) {
    return failure + " (" + error + "); dicoba lagi otomatis.";
}

Status PendingWrites::submit(PendingWrite write, Clock::Instant now) {
    Lane& l = lane(write.lane);
    if (!l.writes.empty()) {
        // Order matters within a lane: this one waits for the retries of those before it.
        l.writes.push_back(std::move(write));
        // The new write was kept but not attempted, so the caller gets the error that is holding
        // up the lane.
        return Error{l.last_error};
    }
    Status st = write.attempt();
    if (!st) {
        l.last_error = st.message();
        l.writes.push_back(std::move(write));
        // With another lane already waiting the clock is left alone, so a run of new failures
        // cannot keep postponing its retry.
        if (std::all_of(lanes_.begin(), lanes_.end(),
                        [&](const Lane& other) { return &other == &l || other.writes.empty(); })) {
            last_try_ = now; // the first failure starts the retry clock
        }
    }
    return st;
}

std::optional<std::string> PendingWrites::retry_due(Clock::Instant now) {
    if (empty() || now - last_try_ < WRITE_RETRY_INTERVAL) {
        return std::nullopt;
    }
    last_try_ = now;
    std::optional<std::string> message;
    for (Lane& l : lanes_) {
        while (!l.writes.empty()) {
            PendingWrite& head = l.writes.front();
            Status st = head.attempt();
            if (!st) {
                l.last_error = st.message();
                // Only the first failure of a round is reported, though each lane keeps its own
                // last error.
                if (!message) {
                    message = retry_message(head.failure, st.message());
                }
                // The failed head stays in place and ends this lane's turn; the next lane is still
                // tried.
                break;
            }
            // Taken off the lane before its follow-up runs, which may submit further writes.
            PendingWrite done = std::move(head);
            l.writes.pop_front();
            if (done.after_retry) {
                done.after_retry();
            }
        }
    }
    return message;
}

bool PendingWrites::waiting(WriteLane name) const {
    return !lanes_[static_cast<size_t>(name)].writes.empty();
}

bool PendingWrites::empty() const {
    return std::all_of(lanes_.begin(), lanes_.end(),
                       [](const Lane& l) { return l.writes.empty(); });
}

} // namespace tavrosel::app
