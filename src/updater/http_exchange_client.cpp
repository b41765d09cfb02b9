/*
 * Carries the updater's requests over an api::HttpClient. The callable from http_exchange_of
 * starts exchange_through, which converts the request with to_http_request, awaits the client and
 * moves status, body and body error into an ExchangeResponse. A std::exception thrown on the way
 * becomes an Error with its text.
 */
#include "updater/http_exchange_client.h"

#include <exception>
#include <utility>

namespace tavrosel::updater {

namespace {

asio::awaitable<Result<ExchangeResponse>> exchange_through(api::HttpClient client,
                                                           ExchangeRequest request) {
    Result<api::HttpResponse> sent = Error{"permintaan tidak terkirim"};
    try {
        sent = co_await client.send(to_http_request(std::move(request)));
    } catch (const std::exception& e) {
        sent = Error{e.what()};
    }
    if (!sent) {
        co_return sent.error();
    }
    ExchangeResponse response;
    response.status = sent->status;
    response.body = std::move(sent->body);
    response.body_error = std::move(sent->body_error);
    co_return response;
}

} // namespace

api::HttpRequest to_http_request(ExchangeRequest request) {
    api::HttpRequest out;
    out.url = std::move(request.url);
    // For a Get the method stays at HttpRequest's default, and content_type and body are dropped.
    if (request.method == ExchangeMethod::Post) {
        out.method = api::HttpMethod::Post;
        out.body = api::RawBody{std::move(request.content_type), std::move(request.body)};
    }
    out.accept = std::move(request.accept);
    out.total_timeout = request.total_timeout;
    out.on_progress = std::move(request.on_progress);
    out.https_only = request.https_only;
    out.max_body_bytes = request.max_body_bytes;
    out.on_body = std::move(request.on_body);
    return out;
}

HttpExchange http_exchange_of(api::HttpClient client) {
    // The lambda is no coroutine itself: client and request become parameters stored in
    // exchange_through's frame, so a running exchange does not depend on the HttpExchange staying
    // alive.
    return [client = std::move(client)](ExchangeRequest request) {
        return exchange_through(client, std::move(request));
    };
}

} // namespace tavrosel::updater
