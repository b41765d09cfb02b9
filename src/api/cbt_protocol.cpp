#include "api/cbt_protocol.h"

#include <utility>

#include "api/reply.h"
#include "api/server_requests.h"
#include "common/coroutine_frames.h"
#include "common/http_status.h"
#include "common/json_scan.h"
#include "common/text.h"
#include "common/url.h"

namespace tavrosel::api {
namespace {

namespace req = server_requests;

// Matched byte for byte, spaces included; a page that writes the declaration differently is not
// recognised by this marker.
constexpr std::string_view QUESTIONS_MARKER = "const QUESTIONS =";
constexpr std::string_view PLAYER_MARKER = "cbtExamPlayer";
// The remaining time given to an exam read from a page, of which only the question list is used:
// one hour.
constexpr std::uint64_t PAGE_EXAM_SECONDS = 3600;
constexpr const char* UNREADABLE_EXAM = "Gagal membaca payload soal CBT dari server.";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

std::string cbt_exam_path(std::string_view token) {
    std::string path(req::CBT_EXAM_PREFIX);
    // One segment: a '/', '?' or '#' in a typed token cannot reach another path or the query.
    path += url::encode_path_segment(token);
    // Added after the encoding, so that the query's own separators stay intact.
    path += req::JSON_FORMAT_QUERY;
    return path;
}

// Rebuilds an exam payload from the array in the page's script. A missing marker, an array that
// cannot be cut out and a list that does not parse all give nullopt, without saying which; the
// caller chooses the message.
std::optional<CbtExamPayload> exam_from_player_page(std::string_view page, std::string_view token) {
    const size_t at = page.find(QUESTIONS_MARKER);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // The search starts behind the marker, so a bracket earlier in the page cannot be mistaken for
    // the list.
    const auto list = json::extract_json_array(page.substr(at + QUESTIONS_MARKER.size()));
    if (!list) {
        return std::nullopt;
    }
    auto questions = parse_cbt_question_list(*list);
    if (!questions) {
        return std::nullopt;
    }
    CbtExamPayload payload;
    payload.success = true;
    payload.token = text::ascii_upper(token);
    payload.questions = std::move(questions).value();
    // Counted from the payload's own list, after the move; the moved-from result must not be used
    // for it.
    payload.total_questions = payload.questions.size();
    payload.remaining_seconds = PAGE_EXAM_SECONDS;
    return payload;
}

namespace {

// ---- judging the replies ----

// Whether the reply's body was refused for its size: such a reply confirms nothing.
bool too_large(const HttpResponse& response) {
    return response.body_error && response.body_error->kind == ErrorKind::BodyTooLarge;
}

Result<std::optional<CbtBankPreview>> judge_index(const Result<HttpResponse>& response) {
    const ReplyWording wording{"Gagal memuat pratinjau CBT: ",
                               "Respons pratinjau CBT tidak valid: "};
    // The bytes as received: the reader refuses a body that is not UTF-8.
    Result<std::string> body = reply_body(response, wording);
    if (!body) {
        return body.error();
    }
    auto index = parse_record(body.value(), wording, parse_cbt_index_response);
    if (!index) {
        return index.error();
    }
    return std::move(index->bank_preview);
}

Status judge_login(const Result<HttpResponse>& response) {
    if (!response) {
        return Error{"Gagal menghubungi login CBT: " + response.message(), response.error().kind};
    }
    if (too_large(response.value())) {
        return Error{"Gagal menghubungi login CBT: " + response->body_error->message,
                     ErrorKind::BodyTooLarge};
    }
    const std::string body = response->text();
    const std::string status = http_status_text(response->status);
    if (auto reply = parse_cbt_login_response(body)) {
        if (reply->success) {
            return Ok{};
        }
        if (!reply->message.empty()) {
            return Error{reply->message};
        }
        return Error{"Login CBT ditolak (HTTP " + status + ").", ErrorKind::HttpStatus};
    }
    // The server may answer with its browser exam player: the session is open all the same.
    if (contains(body, QUESTIONS_MARKER) || contains(body, PLAYER_MARKER)) {
        return Ok{};
    }
    return Error{"Login CBT gagal (HTTP " + status + ").", ErrorKind::HttpStatus};
}

Result<CbtExamPayload> judge_exam(const Result<HttpResponse>& response, std::string_view token) {
    if (!response) {
        return Error{"Gagal memuat soal CBT: " + response.message(), response.error().kind};
    }
    if (too_large(response.value())) {
        return Error{"Gagal memuat soal CBT: " + response->body_error->message,
                     ErrorKind::BodyTooLarge};
    }
    const std::string body = response->text();
    if (auto payload = parse_cbt_exam_payload(body)) {
        if (payload->success) {
            return std::move(payload).value();
        }
        if (!payload->message.empty()) {
            return Error{payload->message};
        }
    }
    if (auto from_page = exam_from_player_page(body, token)) {
        return std::move(*from_page);
    }
    return Error{UNREADABLE_EXAM, ErrorKind::Parse};
}

Result<CbtSubmitResult> judge_submit(const Result<HttpResponse>& response,
                                     const CbtSubmission& sent) {
    if (!response) {
        return Error{"Gagal mengirim jawaban CBT: " + response.message(), response.error().kind};
    }
    if (too_large(response.value())) {
        // A reply too large to read confirms nothing; the submission is queued like any failure.
        return Error{"Gagal mengirim jawaban CBT: " + response->body_error->message,
                     ErrorKind::BodyTooLarge};
    }
    const std::string body = response->text();
    const std::string status = http_status_text(response->status);
    if (auto result = parse_cbt_submit_result(body)) {
        if (result->success) {
            return std::move(result).value();
        }
        if (!result->message.empty()) {
            return Error{result->message};
        }
        return Error{"Pengiriman CBT ditolak (HTTP " + status + ").", ErrorKind::HttpStatus};
    }
    if (response->is_success() && (contains(body, "Ujian Selesai") || contains(body, "Berhasil"))) {
        CbtSubmitResult page;
        page.success = true;
        page.title = "Ujian CBT " + sent.token;
        page.token = sent.token;
        page.nama = sent.student_name;
        page.kelas = sent.student_class;
        page.nisn = sent.nisn;
        page.violations = sent.violations_count;
        page.show_score = false;
        page.graded = nullptr;
        page.message = "Jawaban berhasil diterima server.";
        return page;
    }
    return Error{"Server mengembalikan HTTP " + status + " saat mengirim jawaban.",
                 ErrorKind::HttpStatus};
}

Result<HttpRequest> index_request(const ApiClient& client, const std::string& token) {
    // The token goes in as a query value and is encoded there, unlike in cbt_exam_path, where it
    // is a path segment. An address that cannot be built becomes the returned error.
    auto address =
        url::append_query(client.url(req::CBT_INDEX), {{"code", token}, {"format", "json"}});
    if (!address) {
        return address.error();
    }
    HttpRequest request = HttpRequest::get(std::move(address).value());
    request.accept = "application/json";
    request.max_body_bytes = body_limit::SMALL;
    return request;
}

Result<HttpRequest> submit_request(const ApiClient& client, const CbtSubmission& submission) {
    auto answers = cbt_answers_json(submission.answers);
    if (!answers) {
        return answers.error();
    }
    url::Pairs pairs{{"bank_id", std::to_string(submission.bank_id)},
                     {"token", submission.token},
                     {"student_name", submission.student_name},
                     {"student_class", submission.student_class},
                     {"nisn", submission.nisn},
                     {"violations_count", std::to_string(submission.violations_count)},
                     {"answers_json_payload", std::move(answers).value()},
                     {"format", "json"}};
    return client.form_post_request(req::CBT_SUBMIT, std::move(pairs), body_limit::REPLY);
}

} // namespace

// Each exchange below awaits the HTTP client directly, inside a try block: an exception of the
// HTTP stack becomes a transport failure and never leaves the coroutine.

asio::awaitable<Result<std::optional<CbtBankPreview>>> fetch_cbt_index(ApiClient client,
                                                                       std::string token) {
    Result<HttpRequest> request = index_request(client, token);
    // The result needs a value before the try block; each branch and the catch replace this one.
    Result<std::optional<CbtBankPreview>> result = Error{"permintaan tidak terkirim"};
    try {
        if (request) {
            const Result<HttpResponse> response = co_await client.send(std::move(request).value());
            result = judge_index(response);
        } else {
            // A URL that cannot be built is reported as the parser describes it, without prefix.
            result = request.error();
        }
    } catch (const std::exception& e) {
        // The exception text is wrapped as a failed response, so the user sees the same prefix as
        // for a connection error.
        result = judge_index(Error{e.what()});
    }
    co_return result;
}

asio::awaitable<Status> login_cbt(ApiClient client, std::string name, std::string student_class,
                                  std::string nisn, std::string token) {
    url::Pairs pairs{{"nama", std::move(name)},
                     {"kelas", std::move(student_class)},
                     {"nisn", std::move(nisn)},
                     {"code", std::move(token)},
                     {"format", "json"}};
    Status result = Error{"permintaan tidak terkirim"};
    try {
        // The limit is that of a whole exam because a login may be answered with the player page.
        const Result<HttpResponse> response = co_await client.send(
            client.form_post_request(req::CBT_LOGIN, std::move(pairs), body_limit::EXAM));
        result = judge_login(response);
    } catch (const std::exception& e) {
        result = judge_login(Error{e.what()});
    }
    co_return result;
}

// Parameters are taken by value: they live in the coroutine's frame and stay valid across the
// co_await, after which the token is still read. A reference could outlive its caller's string.
asio::awaitable<Result<CbtExamPayload>> load_cbt_exam(ApiClient client, std::string token) {
    Result<CbtExamPayload> result = Error{"permintaan tidak terkirim"};
    try {
        const Result<HttpResponse> response =
            co_await client.send(client.json_get_request(cbt_exam_path(token), body_limit::EXAM));
        result = judge_exam(response, token);
    } catch (const std::exception& e) {
        result = judge_exam(Error{e.what()}, token);
    }
    co_return result;
}

asio::awaitable<Result<CbtSubmitResult>> submit_cbt(ApiClient client, CbtSubmission submission) {
    Result<HttpRequest> request = submit_request(client, submission);
    Result<CbtSubmitResult> result = Error{"permintaan tidak terkirim"};
    try {
        if (request) {
            const Result<HttpResponse> response = co_await client.send(std::move(request).value());
            result = judge_submit(response, submission);
        } else {
            result = request.error();
        }
    } catch (const std::exception& e) {
        result = judge_submit(Error{e.what()}, submission);
    }
    co_return result;
}

} // namespace tavrosel::api
