#pragma once

// The model of one running CBT exam: the loaded exam, the answers and doubtful marks, the current
// question, the countdown and the state of the submission. It lives on the UI thread; the screens
// draw from it and turn clicks into the operations below.

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/cbt_records.h"
#include "common/result.h"
#include "common/strict_json.h"
#include "retry/retry_queue.h"
#include "storage/autosave_draft.h"

namespace tavrosel::cbt {

using SteadyClock = std::chrono::steady_clock;
using Instant = SteadyClock::time_point;

// A countdown shorter than this (the server sent 0..14) starts at this many seconds.
constexpr std::uint64_t MIN_START_SECONDS = 15;

inline constexpr const char* STATUS_AUTOSAVE_ACTIVE = "Autosave lokal aktif";
inline constexpr const char* STATUS_DRAFT_SAVED = "Draf tersimpan otomatis di lokal.";
inline constexpr const char* SUBMIT_BUSY_TEXT = "Mengirim jawaban CBT ke server...";
inline constexpr const char* SUBMIT_ACCEPTED_TOAST = "Jawaban CBT berhasil dikirim!";
inline constexpr const char* TIME_WARNING_FIVE_MINUTES =
    "Sisa waktu 5 menit. Periksa kembali jawaban Anda.";
inline constexpr const char* TIME_WARNING_ONE_MINUTE =
    "Sisa waktu 1 menit. Jawaban dikirim otomatis saat waktu habis.";

// The key of a question in the answer and doubt maps: the decimal text of its id ("-1" keeps '-').
[[nodiscard]] std::string question_key(std::int64_t id);

// ---- answer encoding ----
// `stored` is the value under the question key, nullptr when there is none. The readers accept
// the shapes old drafts may hold: anything else than the expected shape counts as no answer.

// "pg", "isian", "esai" and other text types: the stored text, or nothing.
[[nodiscard]] std::optional<std::string> stored_text(const json::Json* stored);
// "mcma": the text elements of a stored list, in order (other elements are dropped).
[[nodiscard]] std::vector<std::string> stored_keys(const json::Json* stored);
// "kategori" / "menjodohkan": the member of a stored object when it is a text, or nothing.
[[nodiscard]] std::optional<std::string> stored_member(const json::Json* stored,
                                                       std::string_view member);

// The "mcma" value after clicking `key`: every occurrence removed if chosen, else appended.
[[nodiscard]] json::Json toggled_choice(const json::Json* stored, std::string_view key);
// The "kategori" / "menjodohkan" value with `member` set to `value`; other members stay as they
// are.
[[nodiscard]] json::Json with_member(const json::Json* stored, std::string_view member,
                                     std::string_view value);

// Whether a stored value answers a question of `question_type` (blank texts do not).
[[nodiscard]] bool is_answered(std::string_view question_type, const json::Json* stored);

// ---- submission ----

// What a started submission carries to its task and back: the resendable item (its Cbt payload
// is the snapshot to send) and the key of the draft to delete on acceptance.
struct CbtSubmission {
    retry::RetrySubmissionItem item;
    std::string draft_key;

    [[nodiscard]] const retry::RetryPayload::Cbt& snapshot() const {
        return std::get<retry::RetryPayload::Cbt>(item.payload.value);
    }
};

class CbtSession {
public:
    // A session for a loaded exam, starting from the draft stored for its token and NISN if
    // there is one: its answers and doubtful marks, and its deadline, so that leaving and
    // reopening gains no time (the countdown is the server's time or what is left until the
    // draft's deadline, whichever is shorter; an older draft without a deadline gives the
    // server's time). It opens at the first question. `now` starts the countdown;
    // `now_unix_secs` is the wall clock that the deadline is kept in. The deadline goes to the
    // disk with the first draft write, at the first frame.
    [[nodiscard]] static CbtSession open(api::CbtExamPayload payload, Instant now,
                                         std::uint64_t now_unix_secs);

    [[nodiscard]] const api::CbtExamPayload& payload() const { return payload_; }
    [[nodiscard]] const std::string& draft_key() const { return draft_key_; }
    [[nodiscard]] const std::string& status_text() const { return status_text_; }
    [[nodiscard]] const api::CbtAnswerMap& answers() const { return answers_; }
    [[nodiscard]] const std::map<std::string, bool>& doubts() const { return doubts_; }
    [[nodiscard]] std::uint64_t remaining_seconds() const { return remaining_seconds_; }
    // Unix seconds at which the time runs out, kept with the draft.
    [[nodiscard]] std::uint64_t deadline_unix() const { return deadline_unix_; }
    [[nodiscard]] bool confirm_open() const { return confirm_open_; }
    // True when the session started from a stored draft that held answers or doubtful marks.
    [[nodiscard]] bool restored_answers() const { return restored_answers_; }
    [[nodiscard]] bool submitting() const { return submitting_; }

    [[nodiscard]] size_t current_index() const { return current_index_; }
    // The shown question; nullptr for an exam without questions.
    [[nodiscard]] const api::CbtQuestion* current_question() const;
    [[nodiscard]] const json::Json* answer(const std::string& key) const;
    [[nodiscard]] bool is_doubtful(const std::string& key) const;
    [[nodiscard]] bool is_answered(const api::CbtQuestion& q) const;
    [[nodiscard]] size_t answered_count() const;
    [[nodiscard]] size_t total_questions() const { return payload_.questions.size(); }

    // Once per frame. Advances the countdown by the whole seconds since the last step (standing
    // still while submitting) and returns true when the time has run out: on the step that
    // reaches zero and on every later whole-second step at zero.
    bool tick(Instant now);
    // The warning due now that the countdown has reached five minutes or one minute left, once
    // each per session; nothing otherwise. A session that starts with less than a minute left
    // gets only the one-minute warning.
    [[nodiscard]] std::optional<std::string> take_time_warning();

    // Out-of-range indices are ignored.
    void select_question(size_t index);
    void next_question();
    void previous_question();

    // Both mark the frame as changed, so the next save_draft_if_changed writes the draft.
    void set_answer(const std::string& key, json::Json value);
    void toggle_doubt(const std::string& key);

    // The answer widgets' operations, per question type.
    void choose_single(const api::CbtQuestion& q, std::string_view choice_key);
    void toggle_multi(const api::CbtQuestion& q, std::string_view choice_key);
    // `true_column`: the col_true column ("T"), else the col_false column ("F").
    void decide_statement(const api::CbtQuestion& q, std::string_view statement_id,
                          bool true_column);
    void pair_premise(const api::CbtQuestion& q, std::string_view premise_id,
                      std::string_view option_id);
    void type_text(const api::CbtQuestion& q, std::string_view text);

    // Once per frame, after the widgets. Writes the draft when something is not yet on the disk
    // (a change, the deadline of a newly opened exam); returns whether a draft was written. A
    // failed write shows its error in the status line and is tried again, at most every
    // storage::DRAFT_RETRY_INTERVAL, until it succeeds.
    bool save_draft_if_changed(Instant now, std::uint64_t now_unix_secs);
    [[nodiscard]] bool draft_unsaved() const { return draft_save_.unsaved(); }

    void open_confirm() { confirm_open_ = true; }
    void close_confirm() { confirm_open_ = false; }

    // Starts a submission unless one is under way: closes the dialog, stops the countdown and
    // returns the snapshot with its resendable item. `violations_count` is read by the caller at
    // this moment; `now_ms` is Unix milliseconds.
    [[nodiscard]] std::optional<CbtSubmission> start_submission(std::uint32_t violations_count,
                                                                std::uint64_t now_ms);
    // The submission failed: back to answering (the countdown resumes) with the failure in the
    // status line. `queue_error` is the failure to store the item in the retry queue, empty when
    // it was stored.
    void submission_failed(const std::string& message, const std::string& queue_error = {});
    // The item of a failed submission reached the queue on a later try.
    void submission_queued(const std::string& message);

private:
    CbtSession() = default;

    api::CbtExamPayload payload_;
    std::string draft_key_;
    std::string status_text_ = STATUS_AUTOSAVE_ACTIVE;
    Instant last_tick_{};
    size_t current_index_ = 0;
    api::CbtAnswerMap answers_;
    std::map<std::string, bool> doubts_;
    std::uint64_t remaining_seconds_ = 0;
    std::uint64_t warned_at_ = std::numeric_limits<std::uint64_t>::max(); // the last warning's mark
    bool restored_answers_ = false;
    std::uint64_t deadline_unix_ = 0;
    bool confirm_open_ = false;
    bool submitting_ = false;
    storage::DraftSaveState draft_save_;
    bool student_changed_ = false; // an answer or mark not yet written to the draft
};

// The error toast after a failed submission; `queue_error` is empty when the item was stored.
[[nodiscard]] std::string submit_failed_toast(const std::string& message,
                                              const std::string& queue_error);

} // namespace tavrosel::cbt
