/*
 * Turns a path on the exam server into a complete request and sets up the two HTTP clients that
 * carry requests. The origin is trimmed once on construction, so joining it with a path is plain
 * concatenation. The request builders only describe a request; nothing is sent until one is passed
 * to a client.
 */
#include "api/api_client.h"

namespace tavrosel::api {

namespace {

constexpr const char* JSON = "application/json";

std::string without_trailing_slashes(std::string_view origin) {
    while (!origin.empty() && origin.back() == '/') {
        origin.remove_suffix(1);
    }
    return std::string(origin);
}

} // namespace

Result<ApiClient> ApiClient::create(asio::io_context& context, std::string_view origin,
                                    HttpClientSettings settings) {
    // Settings are copied here because the second client still needs them; only the last use may
    // move them.
    auto http = HttpClient::create(context, settings);
    if (!http) {
        return http.error();
    }
    // A second create, not a copy of the first client: copies share their cookies.
    auto forms = HttpClient::create(context, std::move(settings));
    if (!forms) {
        return forms.error();
    }
    return ApiClient(origin, std::move(http).value(), std::move(forms).value());
}

ApiClient::ApiClient(std::string_view origin, HttpClient http, HttpClient forms_http)
    : base_url_(without_trailing_slashes(origin)), http_(std::move(http)),
      forms_http_(std::move(forms_http)) {}

std::string ApiClient::url(std::string_view path) const {
    std::string out = base_url_;
    out += path;
    return out;
}

HttpRequest ApiClient::json_get_request(std::string_view path, std::uint64_t max_body_bytes) const {
    HttpRequest r = HttpRequest::get(url(path));
    r.accept = JSON;
    r.max_body_bytes = max_body_bytes;
    return r;
}

HttpRequest ApiClient::json_post_request(std::string_view path, std::string json_body) const {
    HttpRequest r = HttpRequest::post_raw(url(path), JSON, std::move(json_body));
    // No body limit is set here, so the request keeps its default.
    r.accept = JSON;
    return r;
}

HttpRequest ApiClient::form_post_request(std::string_view path, url::Pairs pairs,
                                         std::uint64_t max_body_bytes) const {
    HttpRequest r = HttpRequest::post_form(url(path), std::move(pairs));
    r.accept = JSON;
    r.max_body_bytes = max_body_bytes;
    return r;
}

} // namespace tavrosel::api
