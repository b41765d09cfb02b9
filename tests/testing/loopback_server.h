#pragma once

// A cpp-httplib server on 127.0.0.1 with an ephemeral port, serving on its own thread until
// destroyed, and a bounded wait for results that arrive over the network.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <httplib.h>

namespace tavrosel::testing {

class LoopbackServer {
public:
    // One request per connection: a client's idle keep-alive connection would hold stop() up.
    LoopbackServer() { server_.set_keep_alive_max_count(1); }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return server_; }
    // Binds and starts serving; set the routes before.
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
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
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
