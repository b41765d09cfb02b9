#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "api/http_client.h"
#include "api/test_servers.h"
#include "common/runtime.h"

namespace tavrosel::api {
namespace {

using tavrosel::testing::LocalServer;
using tavrosel::testing::StallingServer;

constexpr int REQUESTS_PER_CLIENT = 2;

// What became of the request coroutines: how many got their result back and how many frames
// were destroyed (a frame that is neither resumed nor destroyed is leaked).
struct Outcome {
    std::atomic<int> resumed{0};
    std::atomic<int> destroyed{0};
};

struct FrameMark {
    std::shared_ptr<Outcome> outcome;
    ~FrameMark() { ++outcome->destroyed; }
};

asio::awaitable<void> request_once(HttpClient client, HttpRequest request,
                                   std::shared_ptr<Outcome> outcome) {
    const FrameMark mark{outcome};
    const Result<HttpResponse> response = co_await client.send(std::move(request));
    (void)response;
    ++outcome->resumed;
}

HttpClientSettings direct() {
    HttpClientSettings s;
    s.proxy = ProxySettings{};
    return s;
}

// The client window closing while a ping or a poll waits on a slow server: the runtime goes
// away with transfers pending. Every waiting coroutine must be destroyed without being resumed,
// and neither order of dropping the runtime and the clients may touch freed memory.
TEST(HttpShutdownTest, RuntimeGoingAwayAbandonsPendingTransfers) {
    struct Case {
        const char* name;
        StallingServer::Mode mode;
        bool clients_first;
    };
    const Case cases[] = {
        {"silent server, runtime first", StallingServer::Mode::Silent, false},
        {"silent server, clients first", StallingServer::Mode::Silent, true},
        {"trickling body, runtime first", StallingServer::Mode::Trickle, false},
        {"trickling body, clients first", StallingServer::Mode::Trickle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallingServer server(c.mode);
        auto started = Runtime::start();
        ASSERT_TRUE(started) << started.message();
        std::unique_ptr<Runtime> runtime = std::move(started).value();
        auto outcome = std::make_shared<Outcome>();
        auto progress_calls = std::make_shared<std::atomic<int>>(0);

        std::vector<HttpClient> clients;
        for (int i = 0; i < 2; ++i) {
            auto client = HttpClient::create(runtime->context(), direct());
            ASSERT_TRUE(client) << client.message();
            clients.push_back(std::move(client).value());
        }
        for (const HttpClient& client : clients) {
            for (int i = 0; i < REQUESTS_PER_CLIENT; ++i) {
                auto request = HttpRequest::get(server.origin() + "/ping");
                request.on_progress = [progress_calls](std::uint64_t, auto) { ++*progress_calls; };
                runtime->spawn(request_once(client, std::move(request), outcome));
            }
        }
        const int total = 2 * REQUESTS_PER_CLIENT;
        ASSERT_TRUE(server.wait_until_stalled(total));

        if (c.clients_first) {
            clients.clear();
            runtime.reset();
        } else {
            runtime.reset();
            clients.clear();
        }
        EXPECT_EQ(outcome->resumed.load(), 0);
        EXPECT_EQ(outcome->destroyed.load(), total);
        EXPECT_EQ(outcome.use_count(), 1);
        // The callback is owned by its transfer and goes with it.
        EXPECT_EQ(progress_calls.use_count(), 1);
    }
}

// A client that already talked to the server keeps the connection pooled and watched; the
// handle may still outlive the runtime when the program exits.
TEST(HttpShutdownTest, ClientWithPooledConnectionMayOutliveTheRuntime) {
    LocalServer<> server;
    server.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("pong", "text/plain");
    });
    server.start();
    auto started = Runtime::start();
    ASSERT_TRUE(started) << started.message();
    std::unique_ptr<Runtime> runtime = std::move(started).value();
    auto client = HttpClient::create(runtime->context(), direct());
    ASSERT_TRUE(client) << client.message();

    const auto reply = tavrosel::testing::run_sync(
        *runtime, client.value().send(HttpRequest::get(server.origin() + "/ping")));
    ASSERT_TRUE(reply) << reply.message();
    EXPECT_EQ(reply.value().body, "pong");

    runtime.reset();
    const HttpClient kept = client.value();
    EXPECT_TRUE(kept.shares_with(client.value()));

    // A request on a handle whose runtime is gone fails at once instead of hanging.
    asio::io_context other;
    std::optional<Result<HttpResponse>> late;
    asio::co_spawn(
        other,
        [&]() -> asio::awaitable<void> {
            late = co_await kept.send(HttpRequest::get(server.origin() + "/ping"));
        },
        asio::detached);
    other.run();
    ASSERT_TRUE(late.has_value());
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->message(), "HTTP client sudah dihentikan");
    // The handles go here, after the io_context, and must not reach into it or into curl's
    // freed transfers.
}

} // namespace
} // namespace tavrosel::api
