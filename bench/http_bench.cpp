// Latency of a healthy loopback GET while other requests hang, and throughput of concurrent GETs,
// all on the 2 worker threads of the runtime.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "api/http_client.h"
#include "api/test_servers.h"
#include "common/runtime.h"

namespace {

using tavrosel::Runtime;
using tavrosel::api::HttpClient;
using tavrosel::api::HttpClientSettings;
using tavrosel::api::HttpRequest;
using tavrosel::api::ProxySettings;
using tavrosel::testing::LocalServer;

struct Fixture {
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<LocalServer<>> healthy;
    std::unique_ptr<HttpClient> client;

    Fixture() {
        runtime = std::move(Runtime::start()).value();
        healthy = std::make_unique<LocalServer<>>();
        // One server thread per connection, so that the server is not what is measured.
        healthy->server().new_task_queue = [] { return new httplib::ThreadPool(160); };
        // Without it the server writes headers and body apart and Nagle holds the body back for
        // the client's delayed ACK (40 ms on Linux).
        healthy->server().set_tcp_nodelay(true);
        // Keep connections open, so that the pool is measured rather than the server's listen
        // backlog of 5 under a burst of new connections.
        healthy->server().set_keep_alive_max_count(1000000);
        healthy->server().set_keep_alive_timeout(60);
        healthy->server().Get(
            "/api/report-error/ping", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(R"({"ok":true,"server_time_unix":0})", "application/json");
            });
        healthy->start();
        HttpClientSettings s;
        s.proxy = ProxySettings{};
        client = std::make_unique<HttpClient>(
            std::move(HttpClient::create(runtime->context(), s)).value());
    }
    ~Fixture() {
        client.reset();
        healthy.reset();
        runtime.reset();
    }

    std::string ping_url() const { return healthy->origin() + "/api/report-error/ping"; }
};

// Starts `count` GETs and returns a future that is ready when all have finished.
std::future<void> start_gets(Runtime& rt, const HttpClient& client, const std::string& url,
                             int count, std::shared_ptr<std::atomic<int>> failures) {
    auto promise = std::make_shared<std::promise<void>>();
    auto left = std::make_shared<std::atomic<int>>(count);
    for (int i = 0; i < count; ++i) {
        rt.spawn([client, url, promise, left, failures]() -> asio::awaitable<void> {
            auto r = co_await client.send(HttpRequest::get(url));
            if (!r || r->status != 200) {
                ++*failures;
            }
            if (--*left == 0) {
                promise->set_value();
            }
        });
    }
    return promise->get_future();
}

void BM_HealthyGetWhileOthersHang(benchmark::State& state) {
    Fixture f;
    const int hung = static_cast<int>(state.range(0));
    tavrosel::testing::SilentServer silent(512);
    auto hung_failures = std::make_shared<std::atomic<int>>(0);
    std::future<void> hung_done;
    if (hung > 0) {
        hung_done =
            start_gets(*f.runtime, *f.client, silent.origin() + "/cbt/exam/X", hung, hung_failures);
    }
    auto failures = std::make_shared<std::atomic<int>>(0);
    start_gets(*f.runtime, *f.client, f.ping_url(), 1, failures).wait(); // warm connection
    std::vector<double> micros;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        start_gets(*f.runtime, *f.client, f.ping_url(), 1, failures).wait();
        const auto dt =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0);
        micros.push_back(dt.count());
        state.SetIterationTime(dt.count() / 1e6);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["failures"] = failures->load();
    silent.close();
    if (hung > 0) {
        hung_done.wait();
    }
}
BENCHMARK(BM_HealthyGetWhileOthersHang)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(2000);

void BM_ConcurrentGets(benchmark::State& state) {
    Fixture f;
    const int concurrent = static_cast<int>(state.range(0));
    auto failures = std::make_shared<std::atomic<int>>(0);
    start_gets(*f.runtime, *f.client, f.ping_url(), concurrent, failures).wait(); // warm the pool
    for (auto _ : state) {
        start_gets(*f.runtime, *f.client, f.ping_url(), concurrent, failures).wait();
    }
    state.SetItemsProcessed(state.iterations() * concurrent);
    state.counters["failures"] = failures->load();
}
BENCHMARK(BM_ConcurrentGets)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
