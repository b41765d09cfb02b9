#pragma once

// cpp-httplib servers on 127.0.0.1 with an ephemeral port, serving on their own thread until
// destroyed, and a bounded wait for results that arrive over the network.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <httplib.h>

namespace tavrosel::testing {

// A cpp-httplib server (plain or TLS) on 127.0.0.1, serving on its own thread until destroyed.
template <typename ServerT = httplib::Server> class LocalServer {
public:
    template <typename... Args>
    explicit LocalServer(Args&&... args) : server_(std::forward<Args>(args)...) {}
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    ServerT& server() { return server_; }
    // Binds and starts serving; the routes must be set before.
    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    [[nodiscard]] int port() const { return port_; }
    // A TLS server by the name its certificate carries (testing::TestPki).
    [[nodiscard]] std::string origin(const char* scheme = "http") const {
        const char* host = std::string_view(scheme) == "https" ? "localhost" : "127.0.0.1";
        return std::string(scheme) + "://" + host + ":" + std::to_string(port_);
    }

private:
    ServerT server_;
    std::thread thread_;
    int port_ = 0;
};

// A plain server that closes each connection after one request: a client's idle keep-alive
// connection would hold stop() up.
class LoopbackServer : public LocalServer<> {
public:
    LoopbackServer() { server().set_keep_alive_max_count(1); }
    httplib::Server& routes() { return server(); }
};

// Runs `step` until `done` holds or `limit` has passed (a real network reply, so a generous
// bound). Returns whether `done` held.
inline bool pump_until(const std::function<void()>& step, const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace tavrosel::testing
