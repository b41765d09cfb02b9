#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include "api/http_client.h"
#include "common/result.h"
#include "common/url.h"

namespace tavrosel::api {

// The exam-server origin plus the HTTP client that every request to the exam server (and the
// update download) uses, and a second client for Google Forms. Cheap to copy: copies share the
// clients' cookies and connections. A task takes its own copy.
class ApiClient {
public:
    // Both clients with `settings`. Fails with "Gagal inisialisasi HTTP client: {error}". The
    // origin is kept with every trailing `/` removed.
    [[nodiscard]] static Result<ApiClient>
    create(asio::io_context& context, std::string_view origin, HttpClientSettings settings = {});
    // `forms_http` must not share cookies with `http`.
    ApiClient(std::string_view origin, HttpClient http, HttpClient forms_http);

    // Never ends with `/`.
    [[nodiscard]] const std::string& base_url() const { return base_url_; }
    [[nodiscard]] const HttpClient& http() const { return http_; }
    // Google Form pages and posts: the same settings and user agent, a cookie store of its own.
    // A post goes to whatever address the form page or a stored queue item names, so it must
    // never carry the exam server's session cookie.
    [[nodiscard]] const HttpClient& forms_http() const { return forms_http_; }
    // The base URL followed by `path`, which begins with `/` ("/cbt/login?format=json").
    [[nodiscard]] std::string url(std::string_view path) const;

    // Requests to the exam server. The JSON ones (also the form post) ask for
    // `Accept: application/json`; the status is left to the caller. `max_body_bytes` is the
    // request's body limit (HttpRequest::max_body_bytes; 0: the client's).
    [[nodiscard]] HttpRequest json_get_request(std::string_view path,
                                               std::uint64_t max_body_bytes = 0) const;
    [[nodiscard]] HttpRequest json_post_request(std::string_view path, std::string json_body) const;
    [[nodiscard]] HttpRequest form_post_request(std::string_view path, url::Pairs pairs,
                                                std::uint64_t max_body_bytes = 0) const;

    [[nodiscard]] asio::awaitable<Result<HttpResponse>>
    get_json(std::string_view path, std::uint64_t max_body_bytes = 0) const {
        return http_.send(json_get_request(path, max_body_bytes));
    }
    [[nodiscard]] asio::awaitable<Result<HttpResponse>> post_json(std::string_view path,
                                                                  std::string json_body) const {
        return http_.send(json_post_request(path, std::move(json_body)));
    }
    [[nodiscard]] asio::awaitable<Result<HttpResponse>> post_form(std::string_view path,
                                                                  url::Pairs pairs) const {
        return http_.send(form_post_request(path, std::move(pairs)));
    }
    [[nodiscard]] asio::awaitable<Result<HttpResponse>> send(HttpRequest request) const {
        return http_.send(std::move(request));
    }

private:
    std::string base_url_;
    HttpClient http_;
    HttpClient forms_http_;
};

} // namespace tavrosel::api
