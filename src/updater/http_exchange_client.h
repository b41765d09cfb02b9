#pragma once

// The client's HttpExchange: the updater and support requests sent through an api::HttpClient, so
// that they carry its user agent, cookie store and connection pool.

#include "api/http_client.h"
#include "updater/http_exchange.h"

namespace tavrosel::updater {

// Every request of the exchange goes through a copy of `client`. A transport failure stays an
// Error with the HTTP client's own description; every HTTP status is a response.
[[nodiscard]] HttpExchange http_exchange_of(api::HttpClient client);

// The HttpRequest for one exchange request (method, URL, Accept, body, time limit, progress).
[[nodiscard]] api::HttpRequest to_http_request(ExchangeRequest request);

} // namespace tavrosel::updater
