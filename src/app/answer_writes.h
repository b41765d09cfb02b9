#pragma once

// Where a submission's answers go once its result is known, shared by the CBT and the Google Form
// flows: the retry queue on a failure, and away from the queue and the draft once they are safe
// elsewhere. Every write goes through ExamApp::write_or_retry, so a disk that refuses it is
// reported and tried again instead of the answers being taken for stored. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "app/exam_app.h"
#include "retry/retry_queue.h"

namespace tavrosel::app {

// Stores the item of a failed submission (replacing the older copies it supersedes, see
// retry::enqueue_submission) and keeps pending_submissions. `once_stored` runs when the item is
// in the file: at once, or after a later try (`later` true; "Jawaban tersimpan di antrean kirim
// ulang otomatis." has been shown then). Returns the first try's result.
Status queue_failed_submission(ExamApp& app, retry::RetrySubmissionItem item,
                               std::vector<std::string> sitting_ids,
                               std::function<void(bool later)> once_stored);

// A submission was accepted: the queued items it supersedes go, so that the resend cannot
// deliver older answers after it.
void drop_superseded(ExamApp& app, retry::RetrySubmissionItem accepted,
                     std::vector<std::string> sitting_ids);

// Deletes a draft whose answers are safe elsewhere (accepted, or held by the queue).
void remove_safe_draft(ExamApp& app, std::string key);

} // namespace tavrosel::app
