#include "app/answer_writes.h"

#include <memory>
#include <utility>

#include "storage/autosave_draft.h"

namespace tavrosel::app {

Status queue_failed_submission(ExamApp& app, retry::RetrySubmissionItem item,
                               std::vector<std::string> sitting_ids,
                               std::function<void(bool later)> once_stored) {
    // Shared by the write and its follow-up: the write says whether it is a later try.
    auto tried = std::make_shared<bool>(false);
    PendingWrite write;
    write.lane = WriteLane::Queue;
    write.failure = "Jawaban belum tersimpan di antrean kirim ulang";
    write.attempt = [&app, item = std::move(item), ids = std::move(sitting_ids),
                     once_stored = std::move(once_stored), tried]() -> Status {
        const bool later = *tried;
        *tried = true;
        auto length = retry::enqueue_submission(item, ids);
        if (!length) {
            return length.error();
        }
        app.pending_submissions = length.value();
        if (later) {
            app.show_toast("Jawaban tersimpan di antrean kirim ulang otomatis.", false);
        }
        if (once_stored) {
            once_stored(later);
        }
        return Ok{};
    };
    return app.write_or_retry(std::move(write));
}

void drop_superseded(ExamApp& app, retry::RetrySubmissionItem accepted,
                     std::vector<std::string> sitting_ids) {
    PendingWrite write;
    write.lane = WriteLane::Queue;
    write.failure = "Antrean kirim ulang belum diperbarui";
    write.attempt = [&app, item = std::move(accepted), ids = std::move(sitting_ids)]() -> Status {
        auto length = retry::remove_superseded(item, ids);
        if (!length) {
            return length.error();
        }
        app.pending_submissions = length.value();
        return Ok{};
    };
    (void)app.write_or_retry(std::move(write)); // a failure is shown by the retries
}

void remove_safe_draft(ExamApp& app, std::string key) {
    PendingWrite write;
    write.lane = WriteLane::Drafts;
    write.failure = "Draf lama belum terhapus";
    write.attempt = [key = std::move(key)] { return storage::delete_draft(key); };
    (void)app.write_or_retry(std::move(write));
}

} // namespace tavrosel::app
