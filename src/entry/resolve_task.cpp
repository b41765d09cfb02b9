/*
 * Resolves what the user entered into an exam address. A plan made from the input decides the
 * route: empty input and direct addresses are answered without a request, while hub keys and codes
 * go to the server. There two addresses are tried one after the other, and the loop keeps the
 * latest failure to report if neither settles the matter.
 */
#include "entry/resolve_task.h"

#include <array>

#include "api/reply.h"
#include "api/server_requests.h"
#include "common/coroutine_frames.h"
#include "common/url.h"
#include "entry/entry_input.h"

namespace tavrosel::entry {

namespace {

namespace paths = api::server_requests;

std::string unknown_response(const std::string& code) {
    return "Respons server tidak dikenal untuk token '" + code + "'.";
}

// Both request URLs, or the URL parser's description of why the base URL forms none.
Result<std::array<std::string, 2>> resolution_urls(const api::ApiClient& client,
                                                   const std::string& code) {
    auto first = url::append_query(client.url(paths::RESOLVE_EXAM), {{"code", code}});
    if (!first) {
        return first.error();
    }
    // The code goes into the path as one segment: an entered "/", "?", "#" or ".." stays data.
    std::string second =
        client.url(std::string(paths::TOKEN_PREFIX) + url::encode_path_segment(code));
    // Parsed only as a check; the string itself is returned. Both addresses are built before
    // anything is sent, so an unusable base URL fails without a request.
    if (auto parsed = url::parse_url(second); !parsed) {
        return parsed.error();
    }
    return std::array<std::string, 2>{std::move(first).value(), std::move(second)};
}

} // namespace

asio::awaitable<Result<ResolveExamResponse>> resolve_exam_code(api::ApiClient client,
                                                               std::string code) {
    auto urls = resolution_urls(client, code);
    if (!urls) {
        co_return urls.error();
    }
    std::string last_error;
    // `address` refers into `urls`, which lives in the coroutine frame and so outlasts each
    // suspension. Every path that goes on to the next address sets `last_error` first, so the
    // final error always belongs to the last attempt: a time-out at the first address followed by
    // an unknown answer at the second reports the unknown answer.
    for (const std::string& address : *urls) {
        api::HttpRequest request = api::HttpRequest::get(address);
        request.accept = "application/json";
        request.max_body_bytes = api::body_limit::SMALL;
        Result<api::HttpResponse> response = co_await client.send(std::move(request));
        // A time-out or a closed connection while the body arrives is a failed connection too.
        Result<std::string> body =
            api::reply_text(response, {"Koneksi gagal ke server: ", "Koneksi gagal ke server: "});
        if (!body) {
            last_error = body.error().message;
            continue;
        }
        auto record = parse_resolve_response(body.value());
        if (!record) {
            last_error = unknown_response(code);
            continue;
        }
        ResolveExamResponse r = std::move(record).value();
        // An empty string means the answer was not accepted; the record's own message then decides
        // whether the search goes on.
        std::string chosen = accepted_exam_address(r);
        if (!chosen.empty()) {
            r.exam_url = std::move(chosen);
            if (r.code.empty()) {
                r.code = code;
            }
            if (r.title.empty()) {
                r.title = DEFAULT_EXAM_TITLE;
            }
            co_return r;
        }
        if (!r.message.empty()) {
            // A stated refusal is final: the second address is not asked, and an earlier
            // connection failure is not mentioned.
            co_return Error{r.message};
        }
        last_error = unknown_response(code);
    }
    co_return Error{last_error};
}

ResolveExamResponse direct_entry_target(const std::string& working) {
    const std::string address = direct_exam_address(working);
    // Parsed only to get the host. An address that does not parse still gives a target, with an
    // empty host.
    const auto parsed = url::parse_url(address, url::Spaces::Allow);
    return direct_target(address, parsed ? parsed->host : std::string());
}

asio::awaitable<Result<ResolveExamResponse>> resolve_entry_input(api::ApiClient client,
                                                                 std::string input) {
    const ResolutionPlan plan = plan_resolution(input);
    switch (plan.kind) {
    case ResolutionPlan::Kind::Empty:
        co_return Error{EMPTY_ENTRY_ERROR};
    case ResolutionPlan::Kind::Direct:
        co_return direct_entry_target(plan.working);
    // Both kinds carry their text in `plan.code` and share the request below, so a hub key is
    // resolved here like a token, without loading the hub's list of links.
    case ResolutionPlan::Kind::HubKey:
    case ResolutionPlan::Kind::Code:
        break;
    }
    // A named result: GCC 12 mishandles temporaries inside `co_return co_await`.
    Result<ResolveExamResponse> result = co_await resolve_exam_code(std::move(client), plan.code);
    co_return result;
}

} // namespace tavrosel::entry
