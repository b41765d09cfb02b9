#pragma once

// A scripted HttpExchange: records every request and answers with `reply`.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "api/body_limits.h"
#include "updater/http_exchange.h"

namespace tavrosel::testing {

class FakeExchange {
public:
    using Reply = std::function<Result<updater::ExchangeResponse>(const updater::ExchangeRequest&)>;

    explicit FakeExchange(Reply reply) : state_(std::make_shared<State>()) {
        state_->reply = std::move(reply);
    }
    // Always the same status and body.
    static FakeExchange answering(long status, std::string body) {
        return FakeExchange([status, body = std::move(body)](const updater::ExchangeRequest&) {
            return Result<updater::ExchangeResponse>(updater::ExchangeResponse{status, body, {}});
        });
    }
    // No response at all, with the engine's description `why`.
    static FakeExchange failing(std::string why) {
        return FakeExchange([why = std::move(why)](const updater::ExchangeRequest&) {
            return Result<updater::ExchangeResponse>(Error{why});
        });
    }

    [[nodiscard]] updater::HttpExchange fn() const {
        auto state = state_;
        return
            [state](updater::ExchangeRequest request) { return answer(state, std::move(request)); };
    }
    [[nodiscard]] const std::vector<updater::ExchangeRequest>& requests() const {
        return state_->requests;
    }

private:
    struct State {
        Reply reply;
        std::vector<updater::ExchangeRequest> requests;
    };
    static asio::awaitable<Result<updater::ExchangeResponse>>
    answer(std::shared_ptr<State> state, updater::ExchangeRequest request) {
        state->requests.push_back(std::move(request));
        const updater::ExchangeRequest& sent = state->requests.back();
        Result<updater::ExchangeResponse> reply = state->reply(sent);
        if (reply && sent.on_body) {
            stream(sent, reply.value());
        }
        co_return reply;
    }
    // What the HTTP client does with a request that streams its body: hand it over in chunks,
    // stopped by the request's body limit or by the sink, and keep none of it.
    static void stream(const updater::ExchangeRequest& request, updater::ExchangeResponse& reply) {
        constexpr std::size_t CHUNK = std::size_t{16} * 1024;
        const std::string body = std::move(reply.body);
        reply.body.clear();
        for (std::size_t at = 0; at < body.size() && !reply.body_error; at += CHUNK) {
            const std::string_view chunk = std::string_view(body).substr(at, CHUNK);
            if (request.max_body_bytes != 0 && at + chunk.size() > request.max_body_bytes) {
                reply.body_error = Error{api::body_too_large_text(request.max_body_bytes),
                                         ErrorKind::BodyTooLarge};
            } else if (auto st = request.on_body(chunk); !st) {
                reply.body_error = st.error();
            }
        }
    }
    std::shared_ptr<State> state_;
};

// Runs one task to its end on a private io_context and returns its value. The task is awaited
// inside a void coroutine because co_spawn's own completion needs a default-constructible value.
template <typename T> T run_task(asio::awaitable<T> task) {
    asio::io_context ctx;
    std::optional<T> out;
    auto outer = [](asio::awaitable<T> inner, std::optional<T>& slot) -> asio::awaitable<void> {
        slot.emplace(co_await std::move(inner));
    };
    std::exception_ptr failure;
    asio::co_spawn(ctx, outer(std::move(task), out),
                   [&](std::exception_ptr e) { failure = std::move(e); });
    ctx.run();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*out);
}

} // namespace tavrosel::testing
