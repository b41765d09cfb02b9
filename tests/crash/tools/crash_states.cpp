/*
 * Generates draft and retry-queue states from a step number and checks files on disk against them.
 * For drafts, type_step drives a live session while expected_draft computes the same state on its
 * own, so the two must change together. For the queue, QueueModel::apply makes each change and
 * replay repeats it from step 1. The readers recover a step from the file's content, rebuild that
 * state and compare bytes. This works only while the generators depend on nothing but the step: no
 * clock, no randomness.
 */
#include "crash_states.h"

#include <algorithm>
#include <filesystem>

#include "common/strict_json.h"
#include "common/text.h"
#include "storage/atomic_file.h"

namespace tavrosel::crash {

namespace {

using json::Json;
using retry::RetryPayload;
using retry::RetrySubmissionItem;

constexpr const char* LETTERS = "ABCD";
// Submission start times of the queued items: Unix milliseconds plus the step.
constexpr std::uint64_t BASE_MS = 1700000000000;

// Cycles through the option keys that question() creates: 1 gives "B", 3 gives "D" and 4 wraps to
// "A".
std::string letter(std::uint64_t n) { return std::string(1, LETTERS[n % 4]); }

// `length` bytes of text with the characters JSON has to escape in it.
std::string filler(std::uint64_t length) {
    static const std::string PATTERN = "isi \"jawaban\" baris\n\\ tab\t ";
    std::string out;
    out.reserve(length);
    for (std::uint64_t i = 0; i < length; ++i) {
        out += PATTERN[i % PATTERN.size()];
    }
    return out;
}

api::CbtQuestion question(std::int64_t id, const char* type) {
    api::CbtQuestion q;
    q.id = id;
    q.number = static_cast<std::uint64_t>(id);
    q.question_type = type;
    if (std::string_view(type) != "isian") {
        for (const char* key : {"A", "B", "C", "D"}) {
            q.options.choices.push_back(
                Json{{"key", key}, {"text", std::string("Pilihan ") + key}});
        }
    }
    return q;
}

std::string stamp(std::uint64_t step) { return "Koneksi gagal: langkah " + std::to_string(step); }

// Every fifth step yields a CBT item, the others a form. Sizes vary with the step so that file
// lengths differ: step 10 gives an answer of 370 % 200 = 170 bytes, and step 12 a form with 12 % 9
// + 1 = 4 fields.
RetrySubmissionItem new_item(std::uint64_t step) {
    RetrySubmissionItem item;
    if (step % 5 == 0) {
        RetryPayload::Cbt cbt;
        cbt.bank_id = static_cast<std::int64_t>(step);
        cbt.token = "TOK" + std::to_string(step);
        cbt.student_name = "Siswa " + std::to_string(step);
        cbt.student_class = "XII RPL";
        cbt.nisn = "00" + std::to_string(step);
        cbt.violations_count = static_cast<std::uint32_t>(step % 3);
        cbt.answers["1"] = filler((step * 37) % 200);
        cbt.answers["2"] = Json::array({"A", "C"});
        item = retry::make_cbt_retry_item(std::move(cbt), BASE_MS + step);
    } else {
        RetryPayload::GoogleForm form;
        form.action_url = "https://docs.google.com/forms/d/e/1FAIpQLS/formResponse";
        form.title = "Ujian " + std::to_string(step);
        for (std::uint64_t i = 0; i <= step % 9; ++i) {
            form.fields.emplace_back("entry." + std::to_string(1000 + i),
                                     filler((step * 37 + i * 11) % 300));
        }
        item = retry::make_gform_retry_item(std::move(form), BASE_MS + step);
    }
    item.last_error = stamp(step);
    return item;
}

// Forms never match, and neither does an empty nisn, so two anonymous exams with the same token
// both stay in the queue.
bool same_participant(const RetrySubmissionItem& a, const RetrySubmissionItem& b) {
    const auto* x = std::get_if<RetryPayload::Cbt>(&a.payload.value);
    const auto* y = std::get_if<RetryPayload::Cbt>(&b.payload.value);
    return x != nullptr && y != nullptr && !y->nisn.empty() && x->token == y->token &&
           x->nisn == y->nisn;
}

// Has three outcomes besides plain success: no value and no fault means the file is absent, no
// value with a fault means it could not be examined or read, and bytes with a fault means they are
// not UTF-8. Callers must therefore test both the result and held.fault.
std::optional<std::string> read_whole(const std::string& path, Held& held) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // exists() also returns false on an error, and only ec tells that apart from a missing
        // file.
        if (ec) {
            held.fault = "cannot stat " + path + ": " + ec.message();
        }
        return std::nullopt;
    }
    auto bytes = storage::read_file(path);
    if (!bytes) {
        held.fault = "cannot read " + path;
    } else if (!text::is_valid_utf8(*bytes)) {
        held.fault = "not UTF-8";
    }
    return bytes;
}

} // namespace

// ---- drafts ----

api::CbtExamPayload typing_exam() {
    api::CbtExamPayload p;
    p.success = true;
    p.bank.id = 7;
    p.bank.title = "Uji Ketahanan";
    p.token = "KILL01";
    p.nama = "Siswa Uji";
    p.kelas = "XII RPL";
    p.nisn = "0099";
    p.remaining_seconds = 5400;
    p.questions = {question(1, "isian"), question(2, "mcma"), question(3, "pg")};
    p.total_questions = p.questions.size();
    return p;
}

std::string typing_draft_key() { return storage::cbt_draft_key("KILL01", "0099"); }

std::string typed_text(std::uint64_t step) {
    // UTF-32 makes one element one code point, so the length of the text equals the step.
    // read_draft_step relies on this to get the step back.
    static const std::u32string PATTERN = U"Jawaban: ñ π → 7×8=56; ";
    std::u32string out;
    out.reserve(step);
    for (std::uint64_t i = 0; i < step; ++i) {
        out += PATTERN[i % PATTERN.size()];
    }
    return text::to_utf8(out);
}

void type_step(cbt::CbtSession& session, std::uint64_t step) {
    // Questions are addressed by position, so typing_exam() must keep the order isian, mcma, pg.
    const auto& qs = session.payload().questions;
    session.type_text(qs[0], typed_text(step));
    if (step % 3 == 0) {
        session.toggle_multi(qs[1], letter(step / 3));
    }
    if (step % 5 == 0) {
        session.toggle_doubt(cbt::question_key(qs[2].id));
    }
    if (step % 7 == 0) {
        session.choose_single(qs[2], letter(step / 7));
    }
}

storage::AutosaveDraft expected_draft(std::uint64_t step) {
    storage::AutosaveDraft d;
    d.session_key = typing_draft_key();
    d.updated_unix = step;
    d.deadline_unix = TYPING_OPENED_UNIX + typing_exam().remaining_seconds;
    d.answers["1"] = typed_text(step);
    std::optional<Json> mcma;
    // A toggle depends on what was selected before, so each one is replayed: steps 3, 6, 9 and 12
    // toggle B, C, D and A, and step 15 toggles B a second time.
    for (std::uint64_t j = 3; j <= step; j += 3) {
        mcma = cbt::toggled_choice(mcma ? &*mcma : nullptr, letter(j / 3));
    }
    if (mcma) {
        d.answers["2"] = *mcma;
    }
    // The key stays once it has been set: step 5 marks the question, and step 10 leaves it in the
    // map as false.
    if (step >= 5) {
        d.doubts["3"] = (step / 5) % 2 == 1;
    }
    // A single choice keeps only the latest pick. At step 20 that is the one from step 14,
    // letter(2), which is "C".
    if (step >= 7) {
        d.answers["3"] = letter(step / 7);
    }
    return d;
}

// ---- retry queue ----

QueueModel::Step QueueModel::apply(std::uint64_t step) {
    // A queue of ten or more always triggers a rewrite, which bounds its size. Otherwise every
    // sixth step does, once there are two items, and this test comes before the re-submission one,
    // so step 12 rewrites although it is also a multiple of 4.
    const bool rewrite = items_.size() >= 10 || (step % 6 == 0 && items_.size() >= 2);
    if (rewrite) {
        // A resend run: the first items were delivered, the rest failed again.
        const size_t delivered = std::min<size_t>(1 + step % 3, items_.size() - 1);
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(delivered));
        // Every survivor gets the current stamp, so the largest stamp in the file equals this
        // step.
        for (auto& item : items_) {
            ++item.attempts;
            item.last_error = stamp(step);
        }
        Step out;
        // Multiples of six are even, so SaveQueue comes up only when a full queue meets an odd
        // step.
        out.kind = step % 2 == 0 ? Kind::ResendRun : Kind::SaveQueue;
        out.delivered = delivered;
        out.error = stamp(step);
        return out;
    }
    RetrySubmissionItem item;
    if (step % 4 == 0 && !items_.empty()) {
        // The same submission failed again: a form keeps its id, a CBT exam gets a new one and
        // replaces the stored copy of the same participant.
        item = items_[step % items_.size()];
        // cbt points into item, so it is no longer valid once item has been assigned the rebuilt
        // one.
        if (auto* cbt = std::get_if<RetryPayload::Cbt>(&item.payload.value)) {
            item = retry::make_cbt_retry_item(*cbt, BASE_MS + step);
        }
        // The copied item may carry a count raised by earlier rewrites; a new failure starts again
        // at 1.
        item.attempts = 1;
        item.last_error = stamp(step);
    } else {
        item = new_item(step);
    }
    // What enqueue_submission promises: a stored item of the same id or participant is replaced,
    // the new one goes to the end.
    std::erase_if(items_, [&](const RetrySubmissionItem& stored) {
        return stored.id == item.id || same_participant(stored, item);
    });
    // Copied here because the same item is moved into the returned step below.
    items_.push_back(item);
    Step out;
    out.item = std::move(item);
    return out;
}

// Starts at 1 because apply() needs consecutive steps. The cost grows with the step, since nothing
// is cached.
QueueModel QueueModel::replay(std::uint64_t step) {
    QueueModel m;
    for (std::uint64_t j = 1; j <= step; ++j) {
        (void)m.apply(j);
    }
    return m;
}

std::optional<std::uint64_t> step_stamp(const std::string& last_error) {
    const std::string marker = "langkah ";
    // Searches from the end, so an earlier "langkah " in the message does no harm. "Koneksi gagal:
    // langkah 12" gives 12, while "langkah 12x" gives nothing because the whole tail must be
    // digits.
    const auto at = last_error.rfind(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string digits = last_error.substr(at + marker.size());
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoull(digits);
}

// ---- reading back ----

Held read_draft_step() {
    Held held;
    const auto bytes = read_whole(storage::draft_path(typing_draft_key()), held);
    // A missing file returns here with step 0 and no fault, which is a valid answer and not an
    // error.
    if (!bytes || !held.fault.empty()) {
        return held;
    }
    auto doc = json::parse(*bytes);
    if (!doc) {
        held.fault = "draft does not parse: " + doc.message();
        return held;
    }
    const auto draft = storage::load_draft(typing_draft_key());
    if (!draft) {
        held.fault = "load_draft rejects the draft";
        return held;
    }
    const auto isian = draft->answers.find("1");
    if (isian == draft->answers.end() || !isian->second.is_string()) {
        held.fault = "draft has no isian answer";
        return held;
    }
    // Counts code points, not bytes: the text holds multi-byte characters, so its byte length
    // would overshoot the step.
    held.step = text::to_utf32(isian->second.get<std::string>()).size();
    // The length only proposes a step. Comparing all bytes also covers the choices, the doubt
    // mark, the timestamps and the formatting.
    if (*bytes != storage::draft_json(expected_draft(held.step))) {
        held.fault = "draft is not the state of step " + std::to_string(held.step);
    }
    return held;
}

Held read_queue_step() {
    Held held;
    const auto bytes = read_whole(retry::retry_queue_path(), held);
    if (!bytes || !held.fault.empty()) {
        return held;
    }
    auto doc = json::parse(*bytes);
    if (!doc) {
        held.fault = "queue does not parse: " + doc.message();
        return held;
    }
    if (!doc->root().is_array()) {
        held.fault = "queue is not an array";
        return held;
    }
    // load_queue turns an unreadable file into an empty list, so the count must match the array.
    const auto items = retry::load_queue();
    // Writing the items back must reproduce the file, which catches an item that was loaded but
    // altered. The size is compared first, so a shortened list is never serialized.
    if (items.size() != doc->root().size() || retry::queue_json(items) != *bytes) {
        held.fault = "the queue reader does not accept every item";
        return held;
    }
    // Items untouched since an earlier step keep their older stamp, so the maximum is the step of
    // the file.
    for (const auto& item : items) {
        if (const auto s = step_stamp(item.last_error)) {
            held.step = std::max(held.step, *s);
        }
    }
    // Steps start at 1, so 0 means that no item had a readable stamp. An empty array that gets
    // this far ends here too.
    if (held.step == 0) {
        held.fault = "queue holds no step stamp";
    } else if (*bytes != retry::queue_json(QueueModel::replay(held.step).items())) {
        held.fault = "queue is not the state of step " + std::to_string(held.step);
    }
    return held;
}

} // namespace tavrosel::crash
