#pragma once

// The records the exam server sends for an internal CBT exam, their strict readers, and the views
// the player derives from a question's free-form choice list. The client never writes these
// records; it only reads them.
//
// Reading rules: every key is optional (missing keys keep the defaults below), unknown keys are
// skipped, a duplicated key or a value of the wrong JSON type fails the whole record (null only
// where a field says so), integer fields take only JSON integers within their range. Texts are
// kept exactly as sent.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tavrosel::api {

struct CbtBankPreview {
    std::int64_t id = 0; // sent back as bank_id with the submission
    std::string code;
    std::string title;
    std::string subject;
    std::uint32_t duration_minutes = 0;
    std::uint64_t question_count = 0;
    bool show_score_to_student = false;
};

struct CbtIndexResponse {
    bool success = false;
    std::string preset_code;
    std::optional<CbtBankPreview> bank_preview; // JSON null and a missing key both mean none
    std::vector<std::string> classes;
};

struct CbtLoginResponse {
    bool success = false;
    std::string token;
    std::int64_t bank_id = 0;
    std::string exam_url;
    std::string message;
};

// A statement of a "kategori" question or a premise of a "menjodohkan" question. `id` is kept as
// text whatever JSON value the server sent (see statement_id_text).
struct CbtStatement {
    std::string id;
    std::string text;
};

struct CbtQuestionOptions {
    std::vector<json::Json> choices; // free-form; read through cbt_choices / cbt_pair_options
    std::string col_true;            // empty means "Benar"
    std::string col_false;           // empty means "Salah"
    std::vector<CbtStatement> statements;
    std::vector<CbtStatement> premises;
    std::string unit_hint;
};

struct CbtQuestion {
    std::int64_t id = 0;
    std::uint64_t number = 0; // shown on the question and its navigation button
    std::string question_type;
    std::string stimulus_text;
    bool stimulus_is_code = false;
    std::string question_text;
    std::string image_url;
    CbtQuestionOptions options;
    double points = 0.0;
};

struct CbtExamPayload {
    bool success = false;
    CbtBankPreview bank;
    std::string token;
    std::string nama;
    std::string kelas;
    std::string nisn;
    std::vector<CbtQuestion> questions;
    std::uint64_t total_questions = 0;
    std::uint64_t remaining_seconds = 0;
    std::string message;
};

struct CbtSubmitResult {
    bool success = false;
    std::string title;
    std::string token;
    std::string nama;
    std::string kelas;
    std::string nisn;
    std::uint32_t violations = 0;
    bool show_score = false;
    json::Json graded = nullptr; // any JSON value; null when absent
    std::string message;
};

// ---- readers ----
// Each reads one complete JSON text (nothing but white space after the value). The error is the
// JSON reader's own description with line and column.

[[nodiscard]] Result<CbtIndexResponse> parse_cbt_index_response(std::string_view text);
[[nodiscard]] Result<CbtLoginResponse> parse_cbt_login_response(std::string_view text);
[[nodiscard]] Result<CbtExamPayload> parse_cbt_exam_payload(std::string_view text);
// A JSON list of questions (the list extracted from the server's exam player page).
[[nodiscard]] Result<std::vector<CbtQuestion>> parse_cbt_question_list(std::string_view text);
[[nodiscard]] Result<CbtSubmitResult> parse_cbt_submit_result(std::string_view text);

// A statement id as text: a JSON text as it is, null as "", any other value as its compact JSON
// text (7 gives "7", true gives "true", [1] gives "[1]").
[[nodiscard]] std::string statement_id_text(const json::Json& id);

// ---- derived views (computed on demand, never stored) ----

struct CbtChoice {
    std::string key;
    std::string text;
    std::string image_url; // the choice's picture: its `image_url` member when a text, else ""
};

struct CbtPairOption {
    std::string id;
    std::string text;
};

// "pg" / "mcma": elements that are objects with a text `key` and a `text` member (text taken when
// it is a JSON text, else ""; `image_url` likewise). Other elements are skipped; order is kept.
[[nodiscard]] std::vector<CbtChoice> cbt_choices(const std::vector<json::Json>& choices);
// "menjodohkan": elements that are objects with `id` and `text` members; a non-text id becomes
// its compact JSON text. Other elements are skipped; order is kept.
[[nodiscard]] std::vector<CbtPairOption> cbt_pair_options(const std::vector<json::Json>& choices);

// ---- question types ----

// How a question is answered, decided by its type code (compared exactly).
enum class CbtAnswerForm {
    SingleChoice, // "pg"
    MultiChoice,  // "mcma"
    TrueFalse,    // "kategori"
    Matching,     // "menjodohkan"
    ShortText,    // "isian"
    LongText,     // "esai" and every other code, "uraian" included
};

[[nodiscard]] CbtAnswerForm cbt_answer_form(std::string_view question_type);
// The label on the question: "Pilihan Ganda", ... ; an unknown code is shown upper-cased with full
// Unicode casing ("uraian" gives "URAIAN").
[[nodiscard]] std::string cbt_type_label(std::string_view question_type);

// ---- the submitted answers ----

// Answers keyed by question key (the decimal text of the question id), in ascending byte order.
using CbtAnswerMap = std::map<std::string, json::Json>;

// The answers as the compact JSON text the submission carries: no white space, the members of
// every object in ascending byte order of their keys ("10" before "9"), non-ASCII text as UTF-8.
// Fails with the JSON writer's description (only for text that is not valid UTF-8).
[[nodiscard]] Result<std::string> cbt_answers_json(const CbtAnswerMap& answers);

} // namespace tavrosel::api
