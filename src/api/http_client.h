#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "api/body_limits.h"
#include "common/result.h"
#include "common/url.h"

namespace tavrosel::api {

// ---- requests and responses ----

enum class HttpMethod { Get, Post };

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A body in the form encoding, sent as "application/x-www-form-urlencoded".
struct FormBody {
    url::Pairs pairs;
};
// A body sent as it is, with its own content type.
struct RawBody {
    std::string content_type;
    std::string bytes;
};
using RequestBody = std::variant<std::monostate, FormBody, RawBody>;

// Called while the body arrives, on the client's own strand (not the caller's thread): bytes
// received so far and the announced total, if the server sent one. Must not block.
using ProgressCallback =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// Receives the body as it arrives, on the client's own strand, instead of the response keeping it.
// A failure stops the transfer at once and becomes the response's body_error.
using BodySink = std::function<Status(std::string_view chunk)>;

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url; // absolute
    HttpHeaders headers;
    RequestBody body;
    // Replaces the client's default `Accept` header.
    std::optional<std::string> accept;
    // Replaces the client's total time limit for this request only (the update download).
    std::optional<std::chrono::milliseconds> total_timeout;
    ProgressCallback on_progress;
    // HTTPS only, also for every redirect: an http address, or a redirect to one, fails the
    // request before anything is sent over it.
    bool https_only = false;
    // The most body bytes this request takes; 0 means the client's `max_body_bytes`. A larger
    // body is refused while it arrives: the transfer stops at once (an announced Content-Length
    // beyond the limit stops it at the first chunk), nothing of it is kept, and the response
    // carries the body_error body_too_large_text(limit) of kind BodyTooLarge.
    std::uint64_t max_body_bytes = 0;
    // When set, the body goes to the sink and `HttpResponse::body` stays empty (the update
    // download streams to its file this way).
    BodySink on_body;

    [[nodiscard]] static HttpRequest get(std::string url);
    [[nodiscard]] static HttpRequest post_form(std::string url, url::Pairs pairs);
    [[nodiscard]] static HttpRequest post_raw(std::string url, std::string content_type,
                                              std::string bytes);
};

struct HttpResponse {
    long status = 0;
    std::string body; // the bytes as received; empty when body_error is set
    // Set when the status line and headers arrived but the body broke off: the HTTP stack's
    // description, of kind Timeout, Read or BodyTooLarge (Other when the request's BodySink
    // refused it). The body is then empty, never a part of it, so a caller that does not look
    // reads an empty answer.
    std::optional<Error> body_error;
    std::string final_url; // after every redirect that was followed
    std::string content_type;
    std::optional<std::uint64_t> content_length; // as announced by the server

    // The body read as UTF-8, invalid sequences replaced by U+FFFD; the charset is not consulted.
    [[nodiscard]] std::string text() const;
    [[nodiscard]] bool is_success() const { return status >= 200 && status <= 299; }
};

// ---- settings ----

// Proxy addresses; an empty text means "direct". `no_proxy` lists hosts that always go direct
// (comma-separated, "*" for all).
struct ProxySettings {
    std::string http;
    std::string https;
    std::string no_proxy;
};

// Reads http_proxy/HTTP_PROXY, https_proxy/HTTPS_PROXY and no_proxy/NO_PROXY (the lower-case name
// wins when both are set).
[[nodiscard]] ProxySettings proxy_settings_from_environment();

// "TavroselExamZembra/1.0.1+101 (Windows Zero-WebView)".
[[nodiscard]] std::string default_user_agent();

// Everything is fixed when the client is built; the defaults are those of the exam-server client.
struct HttpClientSettings {
    std::string user_agent = default_user_agent(); // empty: no User-Agent header
    bool cookie_store = true;                      // in memory only, shared by copies of one client
    std::chrono::milliseconds connect_timeout{10'000}; // TCP and TLS handshake
    std::chrono::milliseconds total_timeout{25'000};   // from connecting to the last body byte
    long max_redirects = 10;                           // one more fails the request
    std::string default_accept = "*/*";
    std::chrono::seconds idle_connection_limit{90}; // a pooled connection idle longer is not reused
    // The body limit of a request that names none (HttpRequest::max_body_bytes).
    std::uint64_t max_body_bytes = body_limit::REPLY;
    // Root certificates in PEM; nothing means the public roots built into the program plus the
    // school's own beside it (api/school_roots.h).
    std::optional<std::string> ca_pem;
    // Nothing means proxy_settings_from_environment() at construction.
    std::optional<ProxySettings> proxy;
};

// ---- the client ----

namespace detail {

class Engine;

// A type-erased, move-only completion of one transfer.
class Completion {
public:
    virtual ~Completion() = default;
    // Hands the result to the waiting side on its own executor; called at most once.
    virtual void complete(Result<HttpResponse> result) = 0;
};

template <typename Handler, typename Fallback> class CompletionFor final : public Completion {
public:
    CompletionFor(Handler handler, Fallback fallback)
        : handler_(std::move(handler)), fallback_(std::move(fallback)) {}
    void complete(Result<HttpResponse> result) override {
        auto executor = asio::get_associated_executor(handler_, fallback_);
        asio::post(executor, [h = std::move(handler_), r = std::move(result)]() mutable {
            std::move(h)(std::move(r));
        });
    }

private:
    Handler handler_;
    Fallback fallback_;
};

void start_transfer(const std::shared_ptr<Engine>& engine, HttpRequest request,
                    std::unique_ptr<Completion> completion);
asio::io_context::executor_type engine_executor(const Engine& engine);

// Starts one transfer for asio::async_initiate.
struct StartTransfer {
    std::shared_ptr<Engine> engine;
    template <typename Handler> void operator()(Handler handler, HttpRequest request) const {
        auto fallback = engine_executor(*engine);
        start_transfer(engine, std::move(request),
                       std::make_unique<CompletionFor<Handler, decltype(fallback)>>(
                           std::move(handler), fallback));
    }
};

// The engine is held by the coroutine frame, so the client may go away while a request runs.
// Kept as a named initiation and a named result: with a lambda temporary inside
// `co_return co_await ...`, GCC 12 released the captured engine twice.
inline asio::awaitable<Result<HttpResponse>> send_on(std::shared_ptr<Engine> engine,
                                                     HttpRequest request) {
    StartTransfer start{std::move(engine)};
    Result<HttpResponse> result =
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<HttpResponse>)>(
            start, asio::use_awaitable, std::move(request));
    co_return result;
}

} // namespace detail

// One HTTP/1.1 client: a connection pool, an optional cookie store and fixed settings. Copies are
// cheap and share all of it; a client built anew starts empty. Safe to use from any thread: every
// transfer runs on the client's strand of the given io_context. When that context is destroyed,
// the transfers still pending are abandoned: their coroutines are destroyed without being
// resumed. A copy may outlive the context; a request sent on it then fails with
// "HTTP client sudah dihentikan".
class HttpClient {
public:
    // Fails with "Gagal inisialisasi HTTP client: {error}".
    [[nodiscard]] static Result<HttpClient> create(asio::io_context& context,
                                                   HttpClientSettings settings = {});

    // Performs one request. A transport failure before the answer (bad URL, no connection,
    // time-out, TLS, too many redirects) is an Error whose message is the HTTP stack's own
    // description and whose kind says which (Connect, Timeout, Tls, Read; Other for the rest);
    // any HTTP status is a response, with body_error when its body broke off.
    [[nodiscard]] asio::awaitable<Result<HttpResponse>> send(HttpRequest request) const {
        return detail::send_on(engine_, std::move(request));
    }

    [[nodiscard]] const HttpClientSettings& settings() const;
    // Whether two handles are copies of one client (share cookies and connections).
    [[nodiscard]] bool shares_with(const HttpClient& other) const {
        return engine_ == other.engine_;
    }

private:
    explicit HttpClient(std::shared_ptr<detail::Engine> engine) : engine_(std::move(engine)) {}
    std::shared_ptr<detail::Engine> engine_;
};

} // namespace tavrosel::api
