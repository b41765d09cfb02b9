#include "gform/google_form_task.h"

#include <exception>
#include <utility>
#include <variant>

#include "api/reply.h"
#include "common/coroutine_frames.h"
#include "common/url.h"
#include "gform/google_form_parser.h"

namespace tavrosel::gform {

asio::awaitable<Result<GoogleFormModel>> load_google_form(api::HttpClient http,
                                                          std::string form_url) {
    api::HttpRequest request = api::HttpRequest::get(form_url);
    request.accept = GOOGLE_FORM_ACCEPT;
    request.max_body_bytes = api::body_limit::FORM_PAGE;
    Result<api::HttpResponse> response = co_await http.send(std::move(request));
    Result<std::string> page = api::reply_text(
        response, {"Gagal mengunduh Google Form: ", "Gagal membaca HTML Google Form: "});
    if (!page) {
        co_return page.error();
    }
    // A short link lands on the form itself; the final address decides the response address.
    const std::string& landed = response->final_url;
    co_return parse_google_form(page.value(), landed.empty() ? form_url : landed);
}

asio::awaitable<Result<std::string>>
submit_google_form(api::HttpClient http, std::string action_url, GoogleFormFields fields) {
    // The address comes from a page or from retry_queue.json, either of which someone else may
    // have written; only a web address is posted to.
    if (const auto parsed = url::parse_url(action_url);
        !parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
        co_return Error{std::string(NOT_A_WEB_ADDRESS)};
    }
    api::HttpRequest request =
        api::HttpRequest::post_form(std::move(action_url), std::move(fields));
    // Google answers a post with a confirmation page, or with the whole form again.
    request.max_body_bytes = api::body_limit::FORM_PAGE;
    Result<api::HttpResponse> response = co_await http.send(std::move(request));
    // A reply that broke off is no confirmation: the form may not have recorded it.
    Result<std::string> page =
        api::reply_text(response, {"Gagal mengirim Google Form: ", "Gagal mengirim Google Form: "});
    if (!page) {
        co_return page.error();
    }
    co_return classify_google_form_response(response->status, page.value());
}

asio::awaitable<Status> post_google_form_payload(api::HttpClient http,
                                                 retry::RetryPayload::GoogleForm payload) {
    Result<std::string> sent = co_await submit_google_form(
        std::move(http), std::move(payload.action_url), std::move(payload.fields));
    if (!sent.ok()) {
        co_return Error{sent.message()};
    }
    co_return Ok{};
}

asio::awaitable<GoogleFormLoadFinished> google_form_load_task(api::HttpClient http,
                                                              std::string form_url) {
    GoogleFormLoadFinished done;
    try {
        done.result = co_await load_google_form(std::move(http), std::move(form_url));
    } catch (const std::exception& e) {
        // Out of memory or the like: still one answer for the UI, never an escaped exception.
        done.result = Error{std::string("Gagal mengunduh Google Form: ") + e.what()};
    }
    co_return done;
}

asio::awaitable<GoogleFormSubmitFinished> google_form_submit_task(api::HttpClient http,
                                                                  std::string draft_key,
                                                                  retry::RetrySubmissionItem item) {
    GoogleFormSubmitFinished done;
    done.draft_key = std::move(draft_key);
    done.item = std::move(item);
    std::string action_url;
    GoogleFormFields fields;
    if (const auto* form = std::get_if<retry::RetryPayload::GoogleForm>(&done.item.payload.value)) {
        done.title = form->title;
        action_url = form->action_url;
        fields = form->fields;
    }
    done.result =
        co_await submit_google_form(std::move(http), std::move(action_url), std::move(fields));
    co_return done;
}

} // namespace tavrosel::gform
