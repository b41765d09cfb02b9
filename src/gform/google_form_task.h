#pragma once

// The network side of a Google Form: downloading and parsing the form page, posting a response
// and reading Google's answer page. Coroutines on the async runtime; each takes its own copy of
// the HTTP client and of its inputs, so the caller may go away while they run.

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "api/http_client.h"
#include "common/result.h"
#include "gform/google_form_model.h"
#include "gform/google_form_submission.h"
#include "retry/retry_queue.h"

namespace tavrosel::gform {

// What a browser asks for when it opens a page.
inline constexpr const char* GOOGLE_FORM_ACCEPT =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// ---- results sent to the UI thread ----

struct GoogleFormLoadFinished {
    Result<GoogleFormModel> result = Error{""};
};

struct GoogleFormSubmitFinished {
    Result<std::string> result = Error{""}; // the success message or the error sentence
    std::string draft_key;                  // the draft to delete on success
    std::string title;                      // the form's title, for the done card
    retry::RetrySubmissionItem item;        // queued by the UI on failure
};

// ---- requests ----

// GET of the form address unchanged (redirects followed, any status) through the Google Forms
// client, then parse_google_form on the body and the address after redirects. Errors: "Gagal
// mengunduh Google Form: {error}" or the parser's sentence.
[[nodiscard]] asio::awaitable<Result<GoogleFormModel>> load_google_form(api::HttpClient http,
                                                                        std::string form_url);

// The refusal of an `action_url` that is not an http(s) address; nothing is sent.
inline constexpr std::string_view NOT_A_WEB_ADDRESS =
    "Gagal mengirim Google Form: alamat tujuan kiriman bukan alamat http atau https.";

// POSTs the field list form-encoded to `action_url` and classifies the answer page. Success
// carries "Jawaban Google Form berhasil dikirim dan dicatat!"; a transport failure is
// "Gagal mengirim Google Form: {error}". `http` is the Google Forms client
// (ApiClient::forms_http), never the one holding the exam server's session.
[[nodiscard]] asio::awaitable<Result<std::string>>
submit_google_form(api::HttpClient http, std::string action_url, GoogleFormFields fields);

// The resend of a queued Google Form: the stored field list posted unchanged.
[[nodiscard]] asio::awaitable<Status>
post_google_form_payload(api::HttpClient http, retry::RetryPayload::GoogleForm payload);

// ---- tasks ----

[[nodiscard]] asio::awaitable<GoogleFormLoadFinished> google_form_load_task(api::HttpClient http,
                                                                            std::string form_url);

// Posts item's stored fields and returns them with the result, so that a failure can be queued.
[[nodiscard]] asio::awaitable<GoogleFormSubmitFinished>
google_form_submit_task(api::HttpClient http, std::string draft_key,
                        retry::RetrySubmissionItem item);

} // namespace tavrosel::gform
