#pragma once

// The states that crash_writer writes, one per step number, and how a file is read back into a
// step. Each state is a pure function of its step, so a check after a kill knows exactly which
// bytes the file may hold: those of the last acknowledged step or of the one in flight.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/cbt_records.h"
#include "cbt/cbt_session.h"
#include "retry/retry_queue.h"
#include "storage/autosave_draft.h"

namespace tavrosel::crash {

// ---- drafts ----

// The small exam the typing student works on: an "isian", an "mcma" and a "pg" question.
[[nodiscard]] api::CbtExamPayload typing_exam();
// The wall clock (Unix seconds) at which every writer opens typing_exam(): the deadline in the
// draft is then the same in every run.
inline constexpr std::uint64_t TYPING_OPENED_UNIX = 1'700'000'000;
// The draft key of typing_exam() (the session builds the same one).
[[nodiscard]] std::string typing_draft_key();
// The isian text after `step` keystrokes: `step` code points, ASCII mixed with 2- and 3-byte UTF-8.
[[nodiscard]] std::string typed_text(std::uint64_t step);
// What the student does in step `step` (step >= 1): one more character of the isian answer, and
// on some steps an mcma toggle, a doubtful mark or a pg choice as well.
void type_step(cbt::CbtSession& session, std::uint64_t step);
// The draft file after `step` steps, each saved with updated_unix = its step.
[[nodiscard]] storage::AutosaveDraft expected_draft(std::uint64_t step);

// ---- retry queue ----

// The queue in memory, replayed step by step. A step is either a failed submission that is
// enqueued (new items of both payload kinds, and re-submissions that replace a stored item) or a
// rewrite in which the first items were delivered and the rest failed again, done by a real
// resend run or by save_queue. Every item written in step k has "langkah k" at the end of its
// last_error, and the queue is never empty after step 1, so the step of a file is the largest
// stamp it holds.
class QueueModel {
public:
    enum class Kind { Enqueue, ResendRun, SaveQueue };
    struct Step {
        Kind kind = Kind::Enqueue;
        retry::RetrySubmissionItem item; // Enqueue: the failed submission
        size_t delivered = 0;            // ResendRun: the first `delivered` items get through
        std::string error;               // ResendRun: the error text of the others
    };
    // Applies `step`, which must follow the last step applied (1 for a fresh model).
    Step apply(std::uint64_t step);
    [[nodiscard]] const std::vector<retry::RetrySubmissionItem>& items() const { return items_; }

    // The model after `step` steps from an empty queue.
    [[nodiscard]] static QueueModel replay(std::uint64_t step);

private:
    std::vector<retry::RetrySubmissionItem> items_;
};

// ---- reading back ----

// What a file holds: the step, or why it holds none.
struct Held {
    std::uint64_t step = 0; // 0: no file
    std::string fault;      // empty when the file is a complete, valid state of `step`
};

// Reads the draft file strictly (valid UTF-8, strict JSON, the product's reader, the exact bytes
// of expected_draft(step) for the step its isian text gives).
[[nodiscard]] Held read_draft_step();
// Reads retry_queue.json strictly (strict JSON array, every item accepted by the product's reader
// and written back to the same bytes, the exact bytes of the replayed queue for its step).
[[nodiscard]] Held read_queue_step();

// The number in "... langkah <n>" at the end of a last_error, or nothing.
[[nodiscard]] std::optional<std::uint64_t> step_stamp(const std::string& last_error);

} // namespace tavrosel::crash
