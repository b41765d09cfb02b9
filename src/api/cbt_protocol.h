#pragma once

// The four exchanges of an internal CBT exam with the exam server: the bank preview for the login
// screen, the participant login, the exam load and the submission. Each runs on a copy of the
// ApiClient inside a background task; the server session travels in the client's shared cookie
// store from the login to the load and the submission. Every failure is one ready-to-show text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "api/cbt_records.h"
#include "common/result.h"
#include "common/strict_json.h"

namespace tavrosel::api {

// What a CBT submission sends: the participant, the answers and the violation count. The retry
// queue stores it as it is, so a resend is the same request as the first attempt.
struct CbtSubmission {
    std::int64_t bank_id = 0;
    std::string token;
    std::string student_name;
    std::string student_class;
    std::string nisn;
    std::uint32_t violations_count = 0;
    std::map<std::string, json::Json> answers; // question key -> answer, byte order
};

// GET /cbt/login?code={token}&format=json. The preview of the bank behind the token, or nothing
// when the server knows none. Fails with "Gagal memuat pratinjau CBT: {error}" or "Respons
// pratinjau CBT tidak valid: {error}".
[[nodiscard]] asio::awaitable<Result<std::optional<CbtBankPreview>>>
fetch_cbt_index(ApiClient client, std::string token);

// POST /cbt/login?format=json with nama, kelas, nisn, code. Accepted also when the server answers
// with its exam player page instead of JSON. The failure is the server's own message or one of
// the texts of the login table.
[[nodiscard]] asio::awaitable<Status> login_cbt(ApiClient client, std::string name,
                                                std::string student_class, std::string nisn,
                                                std::string token);

// GET /cbt/exam/{token}?format=json, the token as one path segment. A player page is read through
// its "const QUESTIONS =" script: the exam then has bank id 0, the token upper-cased and 3600 s.
[[nodiscard]] asio::awaitable<Result<CbtExamPayload>> load_cbt_exam(ApiClient client,
                                                                    std::string token);

// POST /cbt/submit?format=json with the values of a queued or fresh submission; a resend is the
// same request as the first attempt. A 2xx page holding "Ujian Selesai" or "Berhasil" counts as
// accepted with a result built from the sent values.
[[nodiscard]] asio::awaitable<Result<CbtSubmitResult>> submit_cbt(ApiClient client,
                                                                  CbtSubmission submission);

// ---- the pure steps, for the callers' tests ----

// The request path of the exam load for `token`.
[[nodiscard]] std::string cbt_exam_path(std::string_view token);
// The questions of a player page: the first JSON list after "const QUESTIONS =", or nothing.
[[nodiscard]] std::optional<CbtExamPayload> exam_from_player_page(std::string_view page,
                                                                  std::string_view token);

} // namespace tavrosel::api
