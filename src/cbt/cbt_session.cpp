/*
 * Holds the state of one exam attempt: payload, answers, doubt marks, countdown, draft and
 * submission. open() combines the server's payload with a stored draft. Each answer change then
 * builds a new JSON value from the stored one and passes through set_answer(), which marks the
 * draft as changed for save_draft_if_changed(). Answers are strings, arrays or objects depending
 * on the question's form, and the free functions read them leniently: a wrong shape counts as no
 * answer.
 */
#include "cbt/cbt_session.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/text.h"
#include "storage/autosave_draft.h"

namespace tavrosel::cbt {

using json::Json;

// The key of a question in both the answers and the doubts, so each place that reads or writes
// them has to use it.
std::string question_key(std::int64_t id) { return std::to_string(id); }

// ---- answer encoding ----

std::optional<std::string> stored_text(const Json* stored) {
    if (stored == nullptr || !stored->is_string()) {
        return std::nullopt;
    }
    return stored->get<std::string>();
}

// Elements that are not strings are skipped, the others keep their order.
std::vector<std::string> stored_keys(const Json* stored) {
    std::vector<std::string> keys;
    if (stored == nullptr || !stored->is_array()) {
        return keys;
    }
    for (const auto& el : *stored) {
        if (el.is_string()) {
            keys.push_back(el.get<std::string>());
        }
    }
    return keys;
}

std::optional<std::string> stored_member(const Json* stored, std::string_view member) {
    if (stored == nullptr || !stored->is_object()) {
        return std::nullopt;
    }
    const auto it = stored->find(std::string(member));
    if (it == stored->end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Toggling "C" in ["A","C"] gives ["A"], and toggling "B" then gives ["A","B"]. New keys go to the
// end, so the order is that of the clicks. Removing the last key leaves an empty array, which does
// not count as answered.
Json toggled_choice(const Json* stored, std::string_view key) {
    std::vector<std::string> keys = stored_keys(stored);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
        std::erase(keys, key);
    } else {
        keys.emplace_back(key);
    }
    Json list = Json::array();
    for (auto& k : keys) {
        list.push_back(std::move(k));
    }
    return list;
}

// Works on a copy and keeps the other members: {"a":"T"} with b and F becomes {"a":"T","b":"F"}. A
// stored value that is not an object is replaced by a new one.
Json with_member(const Json* stored, std::string_view member, std::string_view value) {
    Json obj = (stored != nullptr && stored->is_object()) ? *stored : Json::object();
    obj[std::string(member)] = std::string(value);
    return obj;
}

bool is_answered(std::string_view question_type, const Json* stored) {
    if (stored == nullptr) {
        return false;
    }
    switch (api::cbt_answer_form(question_type)) {
    case api::CbtAnswerForm::MultiChoice:
        return stored->is_array() && !stored->empty();
    case api::CbtAnswerForm::TrueFalse:
    case api::CbtAnswerForm::Matching:
        if (!stored->is_object()) {
            return false;
        }
        // One filled member is enough, so a matching question with one of four premises paired
        // already counts as answered.
        return std::any_of(stored->begin(), stored->end(), [](const Json& v) {
            return v.is_string() && !text::is_blank(v.get_ref<const std::string&>());
        });
    // Single choice, short text and long text are all stored as a string.
    default:
        return stored->is_string() && !text::is_blank(stored->get_ref<const std::string&>());
    }
}

// ---- session ----

CbtSession CbtSession::open(api::CbtExamPayload payload, Instant now, std::uint64_t now_unix_secs) {
    CbtSession s;
    // Read before the payload is moved into the session at the end; after that move its strings
    // must not be used.
    s.draft_key_ = storage::cbt_draft_key(payload.token, payload.nisn);
    s.last_tick_ = now;
    s.remaining_seconds_ = std::max(payload.remaining_seconds, MIN_START_SECONDS);
    // Limits the sum to the largest 64-bit value, so a huge time from the server cannot wrap
    // around to a deadline in the past.
    const std::uint64_t headroom = std::numeric_limits<std::uint64_t>::max() - now_unix_secs;
    s.deadline_unix_ = now_unix_secs + std::min(s.remaining_seconds_, headroom);
    std::optional<std::uint64_t> stored_deadline;
    if (auto draft = storage::load_draft(s.draft_key_)) {
        s.answers_ = std::move(draft->answers);
        s.doubts_ = std::move(draft->doubts);
        // A draft that holds only a deadline does not count as restored answers.
        s.restored_answers_ = !s.answers_.empty() || !s.doubts_.empty();
        stored_deadline = draft->deadline_unix;
    }
    // The draft's deadline continues the countdown of the earlier opening. It only shortens the
    // server's time: a clock set back, or a draft from before a shorter time on the server, never
    // adds any. A deadline that has passed leaves no time, and the first tick submits.
    if (stored_deadline && *stored_deadline < s.deadline_unix_) {
        // At time 1000 with 600 seconds from the server the deadline is 1600. A stored 1300
        // replaces it and leaves 300 seconds; a stored 900 leaves 0, even below the minimum
        // applied above.
        s.deadline_unix_ = *stored_deadline;
        s.remaining_seconds_ =
            *stored_deadline > now_unix_secs ? *stored_deadline - now_unix_secs : 0;
    }
    // Also true when there is no draft, since an empty optional differs from any value.
    if (stored_deadline != s.deadline_unix_) {
        s.draft_save_.mark_changed(); // the deadline must be on the disk before the student leaves
    }
    s.payload_ = std::move(payload);
    return s;
}

// Points into the payload, so it must not outlive the session.
const api::CbtQuestion* CbtSession::current_question() const {
    return current_index_ < payload_.questions.size() ? &payload_.questions[current_index_]
                                                      : nullptr;
}

const Json* CbtSession::answer(const std::string& key) const {
    const auto it = answers_.find(key);
    return it == answers_.end() ? nullptr : &it->second;
}

bool CbtSession::is_doubtful(const std::string& key) const {
    const auto it = doubts_.find(key);
    return it != doubts_.end() && it->second;
}

bool CbtSession::is_answered(const api::CbtQuestion& q) const {
    return cbt::is_answered(q.question_type, answer(question_key(q.id)));
}

size_t CbtSession::answered_count() const {
    return static_cast<size_t>(
        std::count_if(payload_.questions.begin(), payload_.questions.end(),
                      [this](const api::CbtQuestion& q) { return is_answered(q); }));
}

bool CbtSession::tick(Instant now) {
    // last_tick_ stays where it is during a submission, so if that fails, the next tick takes off
    // the time that passed meanwhile.
    if (submitting_ || now <= last_tick_) {
        return false;
    }
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(now - last_tick_).count();
    // Returns without moving last_tick_, so short frames add up: after calls at 0.4 and 0.8
    // seconds, the one at 1.2 counts a second.
    if (whole <= 0) {
        return false;
    }
    const auto elapsed = static_cast<std::uint64_t>(whole);
    // Compared before subtracting, so the unsigned rest cannot wrap around. At 0 it is true again
    // with each further second counted, until a submission starts.
    const bool ran_out = elapsed >= remaining_seconds_;
    last_tick_ = now;
    remaining_seconds_ = ran_out ? 0 : remaining_seconds_ - elapsed;
    return ran_out;
}

std::optional<std::string> CbtSession::take_time_warning() {
    struct Mark {
        std::uint64_t seconds;
        const char* text;
    };
    // Latest first: a session that starts below both marks warns once, with the nearer one.
    static constexpr Mark MARKS[] = {{60, TIME_WARNING_ONE_MINUTE},
                                     {300, TIME_WARNING_FIVE_MINUTES}};
    for (const Mark& mark : MARKS) {
        if (remaining_seconds_ > 0 && remaining_seconds_ <= mark.seconds) {
            // At 300 seconds the mark 300 is stored, so 250 stays silent; at 60 the stored 300 is
            // larger than 60 and the second warning is given. warned_at_ has to start above 300
            // for the first one to appear.
            if (warned_at_ <= mark.seconds) {
                return std::nullopt; // this mark, or a later one, was already said
            }
            warned_at_ = mark.seconds;
            return std::string(mark.text);
        }
    }
    return std::nullopt;
}

void CbtSession::select_question(size_t index) {
    if (index < payload_.questions.size()) {
        current_index_ = index;
    }
}

// On the last question the index is out of range and select_question() leaves the position as it
// is.
void CbtSession::next_question() { select_question(current_index_ + 1); }

void CbtSession::previous_question() {
    if (current_index_ > 0) {
        select_question(current_index_ - 1);
    }
}

// The answer methods below all write through here, so none of them can forget to mark the draft.
void CbtSession::set_answer(const std::string& key, Json value) {
    answers_[key] = std::move(value);
    draft_save_.mark_changed();
    student_changed_ = true;
}

void CbtSession::toggle_doubt(const std::string& key) {
    // A key once toggled stays in the map, with true or false.
    doubts_[key] = !is_doubtful(key);
    draft_save_.mark_changed();
    student_changed_ = true;
}

void CbtSession::choose_single(const api::CbtQuestion& q, std::string_view choice_key) {
    set_answer(question_key(q.id), Json(std::string(choice_key)));
}

void CbtSession::toggle_multi(const api::CbtQuestion& q, std::string_view choice_key) {
    const std::string key = question_key(q.id);
    // The new array is complete before set_answer() overwrites the value that answer() points to.
    set_answer(key, toggled_choice(answer(key), choice_key));
}

void CbtSession::decide_statement(const api::CbtQuestion& q, std::string_view statement_id,
                                  bool true_column) {
    const std::string key = question_key(q.id);
    set_answer(key, with_member(answer(key), statement_id, true_column ? "T" : "F"));
}

void CbtSession::pair_premise(const api::CbtQuestion& q, std::string_view premise_id,
                              std::string_view option_id) {
    const std::string key = question_key(q.id);
    set_answer(key, with_member(answer(key), premise_id, option_id));
}

void CbtSession::type_text(const api::CbtQuestion& q, std::string_view typed) {
    // Kept exactly as typed: blanks are stored and sent, they only do not count as answered.
    set_answer(question_key(q.id), Json(std::string(typed)));
}

bool CbtSession::save_draft_if_changed(Instant now, std::uint64_t now_unix_secs) {
    if (!draft_save_.due(now)) {
        return false;
    }
    // Read before record() takes in the new result, so that a success after a failure can be
    // announced.
    const bool had_failed = draft_save_.failed();
    storage::AutosaveDraft draft;
    draft.session_key = draft_key_;
    draft.updated_unix = now_unix_secs;
    draft.answers = answers_;
    draft.doubts = doubts_;
    draft.deadline_unix = deadline_unix_;
    const Status written = storage::save_draft(draft);
    draft_save_.record(written, now);
    if (!written) {
        // Nothing claims "saved" while the answers are only in memory.
        status_text_ = storage::draft_failure_text(written.message());
        return false;
    }
    // The deadline written when the exam opens is no news for the student.
    if (student_changed_ || had_failed) {
        status_text_ = STATUS_DRAFT_SAVED;
    }
    // Not reached after a failed write, so the student's change is still announced by the save
    // that succeeds later.
    student_changed_ = false;
    return true;
}

std::optional<CbtSubmission> CbtSession::start_submission(std::uint32_t violations_count,
                                                          std::uint64_t now_ms) {
    // A second call gives nothing until submission_failed() clears the flag, so one attempt cannot
    // be started twice.
    if (submitting_) {
        return std::nullopt;
    }
    confirm_open_ = false;
    submitting_ = true;
    retry::RetryPayload::Cbt snapshot;
    snapshot.bank_id = payload_.bank.id;
    snapshot.token = payload_.token;
    snapshot.student_name = payload_.nama;
    snapshot.student_class = payload_.kelas;
    snapshot.nisn = payload_.nisn;
    snapshot.violations_count = violations_count;
    // A copy, so the session keeps its answers if sending fails. Doubt marks are not part of the
    // submission.
    snapshot.answers = answers_;
    return CbtSubmission{retry::make_cbt_retry_item(std::move(snapshot), now_ms), draft_key_};
}

namespace {

// The lower layer's description as one sentence: it already says what failed (the connection,
// the server's own refusal, an HTTP error), so no "network" framing is put around it, which
// called a server error a lost connection. Its own full stop is kept and never doubled.
std::string as_sentence(const std::string& message) {
    // "Server sibuk" becomes "Server sibuk.", while a message ending in ! or ? stays as it is. A
    // blank one gets a general sentence.
    std::string s = text::trim(message);
    if (s.empty()) {
        return "Pengiriman gagal.";
    }
    const char last = s.back();
    if (last != '.' && last != '!' && last != '?') {
        s += '.';
    }
    return s;
}

} // namespace

// Clears the flag so that the clock and a new submission can run again. An empty queue_error means
// the answers did reach the queue.
void CbtSession::submission_failed(const std::string& message, const std::string& queue_error) {
    confirm_open_ = false;
    submitting_ = false;
    if (queue_error.empty()) {
        submission_queued(message);
        return;
    }
    status_text_ = as_sentence(message) + " Jawaban belum tersimpan di antrean kirim (" +
                   queue_error + "); dicoba lagi otomatis.";
}

// Changes only the status text, so it can be called without ending a running submission.
void CbtSession::submission_queued(const std::string& message) {
    status_text_ = as_sentence(message) + " Jawaban tersimpan di antrean kirim otomatis!";
}

// Makes the same distinction as submission_failed(), but as a free function that needs no session.
std::string submit_failed_toast(const std::string& message, const std::string& queue_error) {
    if (queue_error.empty()) {
        return as_sentence(message) + " Jawaban masuk antrean kirim ulang otomatis.";
    }
    return as_sentence(message) + " Jawaban belum tersimpan di antrean kirim ulang (" +
           queue_error + "); dicoba lagi otomatis.";
}

} // namespace tavrosel::cbt
