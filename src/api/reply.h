#pragma once

// Reading one record from a server's reply, with the failure worded in one place: every request
// that reads a record says what went wrong in the same two ways, the step that got no answer
// and the step whose answer could not be read, each followed by the cause's own words.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "common/result.h"
#include "common/text.h"

namespace tavrosel::api {

// The two prefixes of a record's failures; each ends in ": ".
struct ReplyWording {
    std::string_view unreachable; // no answer: "Gagal memuat direktori siswa: "
    std::string_view
        unreadable; // an answer that cannot be read: "JSON direktori siswa tidak valid: "
};

// The bytes of `reply`'s body when it arrived whole. No answer at all: `unreachable` + the HTTP
// stack's words, with its kind (Connect, Timeout, Tls, ...). An answer whose body broke off:
// `unreadable` + the HTTP stack's words, with its kind (Timeout, Read, BodyTooLarge). The status
// is not looked at. `Reply` is an HttpResponse or any response with `body` and an optional Error
// `body_error` (updater::ExchangeResponse).
template <typename Reply>
[[nodiscard]] Result<std::string> reply_body(const Result<Reply>& reply,
                                             const ReplyWording& wording) {
    if (!reply) {
        return Error{std::string(wording.unreachable) + reply.error().message, reply.error().kind};
    }
    if (reply->body_error) {
        return Error{std::string(wording.unreadable) + reply->body_error->message,
                     reply->body_error->kind};
    }
    return reply->body;
}

// reply_body read as UTF-8, invalid sequences replaced by U+FFFD.
template <typename Reply>
[[nodiscard]] Result<std::string> reply_text(const Result<Reply>& reply,
                                             const ReplyWording& wording) {
    Result<std::string> body = reply_body(reply, wording);
    if (!body) {
        return body;
    }
    return text::decode_utf8_lossy(body.value());
}

// The record that `parse` reads from `text`, or `unreadable` + the parser's words (kind Parse).
template <typename Parse>
[[nodiscard]] auto parse_record(std::string_view text, const ReplyWording& wording, Parse&& parse)
    -> decltype(parse(std::string_view())) {
    auto record = parse(text);
    if (!record) {
        return Error{std::string(wording.unreadable) + record.error().message, ErrorKind::Parse};
    }
    return record;
}

// The record that `parse` reads from the reply's text, or the failure: as reply_text, or, for a
// text that does not parse, `unreadable` + the parser's words (kind Parse).
template <typename Reply, typename Parse>
[[nodiscard]] auto read_record(const Result<Reply>& reply, const ReplyWording& wording,
                               Parse&& parse) -> decltype(parse(std::string_view())) {
    Result<std::string> body = reply_text(reply, wording);
    if (!body) {
        return body.error();
    }
    return parse_record(body.value(), wording, parse);
}

// GET `path` on the exam server as JSON, with the body limit `max_body_bytes`, and read_record.
// `parse` is a function name or a captureless object; it outlives the suspension by value.
template <typename Parse>
[[nodiscard]] auto fetch_record(ApiClient client, std::string path, std::uint64_t max_body_bytes,
                                ReplyWording wording, Parse parse)
    -> asio::awaitable<decltype(parse(std::string_view()))> {
    // A named result: GCC 12 mishandles temporaries inside `co_return co_await`.
    Result<HttpResponse> reply = co_await client.get_json(path, max_body_bytes);
    co_return read_record(reply, wording, parse);
}

} // namespace tavrosel::api
