#pragma once

// The one seam between the updater and support requests and the HTTP engine. Every request here
// is a coroutine over an injected `HttpExchange`; the client wires it to its HTTP client with one
// small adapter, the tests with scripted fakes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "common/result.h"

namespace tavrosel::updater {

enum class ExchangeMethod { Get, Post };

// Bytes received so far and the announced total, when the server sent one. Called on the HTTP
// engine's own thread while the body arrives; must not block.
using ProgressCallback =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

struct ExchangeRequest {
    ExchangeMethod method = ExchangeMethod::Get;
    std::string url; // absolute, used unchanged
    // Replaces the client's default `Accept` header.
    std::optional<std::string> accept;
    // For a POST: the body and its content type.
    std::string content_type;
    std::string body;
    // Replaces the client's whole-request time limit for this request only.
    std::optional<std::chrono::milliseconds> total_timeout;
    ProgressCallback on_progress;
    // HTTPS for the address and every redirect, or no request at all (the engine's error).
    bool https_only = false;
    // The most body bytes the answer may carry; 0 means the client's own limit. A larger body
    // ends the exchange with body_error.
    std::uint64_t max_body_bytes = 0;
    // When set, the body is handed over here as it arrives (on the engine's thread) and
    // ExchangeResponse::body stays empty; a failure stops the transfer and becomes body_error.
    std::function<Status(std::string_view chunk)> on_body;
};

struct ExchangeResponse {
    long status = 0;
    std::string body; // the bytes as received
    // Set when the status line and headers arrived but the body broke off; the engine's own
    // description and kind (api::HttpResponse::body_error). An engine that cannot tell the two
    // apart reports a transport error instead.
    std::optional<Error> body_error;
};

// Performs one request. An Error means no response at all (connection, TLS, time-out, too many
// redirects), carrying the engine's own description without any prefix.
using HttpExchange = std::function<asio::awaitable<Result<ExchangeResponse>>(ExchangeRequest)>;

} // namespace tavrosel::updater
