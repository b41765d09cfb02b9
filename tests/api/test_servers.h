#pragma once

// Loopback servers for the HTTP tests and benchmarks: a cpp-httplib server on an ephemeral port,
// servers that never answer, never accept or stall mid-response, and a way to wait for a coroutine
// from a plain thread.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <httplib.h>

#include "common/runtime.h"
#include "testing/loopback_server.h"

namespace tavrosel::testing {

// Runs a coroutine on the runtime and waits for its value.
template <typename T> T run_sync(Runtime& runtime, asio::awaitable<T> task) {
    std::promise<T> done;
    auto result = done.get_future();
    asio::co_spawn(
        runtime.context(),
        [&done, t = std::move(task)]() mutable -> asio::awaitable<void> {
            done.set_value(co_await std::move(t));
        },
        asio::detached);
    return result.get();
}

// A socket that listens on 127.0.0.1 and never accepts: the kernel completes the handshake, so
// clients connect and send, but no answer ever comes. Closing it resets every queued connection.
class SilentServer {
public:
    explicit SilentServer(int backlog = 256) : acceptor_(io_) {
        const asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(ep.protocol());
        acceptor_.bind(ep);
        acceptor_.listen(backlog);
    }
    [[nodiscard]] int port() const { return acceptor_.local_endpoint().port(); }
    [[nodiscard]] std::string origin() const {
        return "http://127.0.0.1:" + std::to_string(port());
    }
    void close() {
        asio::error_code ec;
        acceptor_.close(ec);
    }

protected:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
};

// A listening socket whose accept queue is full, so that a new connection attempt is never
// completed (the kernel drops its SYN) and only the connect time limit ends it.
class FullBacklogServer : public SilentServer {
public:
    FullBacklogServer() : SilentServer(0) {
        const asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"),
                                         static_cast<unsigned short>(port()));
        for (int i = 0; i < 16 && !full_; ++i) {
            auto s = std::make_unique<asio::ip::tcp::socket>(io_);
            bool connected = false;
            s->async_connect(ep, [&connected](const asio::error_code& ec) { connected = !ec; });
            io_.restart();
            io_.run_for(std::chrono::milliseconds(300));
            full_ = !connected;
            fillers_.push_back(std::move(s));
        }
        io_.stop();
    }
    // False if the queue could not be filled (then no connect time-out can be shown).
    [[nodiscard]] bool full() const { return full_; }

private:
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers_;
    bool full_ = false;
};

// Accepts every connection and reads the request, then either never answers (`Silent`) or sends
// the head of a long response and trickles its body, one byte every 20 ms (`Trickle`). Serves on
// its own thread until destroyed; the connections are closed then.
class StallingServer {
public:
    enum class Mode { Silent, Trickle };

    explicit StallingServer(Mode mode) : mode_(mode), acceptor_(io_) {
        const asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(ep.protocol());
        acceptor_.bind(ep);
        acceptor_.listen();
        accept_next();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~StallingServer() {
        io_.stop();
        thread_.join();
    }
    StallingServer(const StallingServer&) = delete;
    StallingServer& operator=(const StallingServer&) = delete;

    [[nodiscard]] int port() const { return acceptor_.local_endpoint().port(); }
    [[nodiscard]] std::string origin() const {
        return "http://127.0.0.1:" + std::to_string(port());
    }
    // Waits (up to 20 s) until `n` requests have been read and, when trickling, each of them has
    // had a few body bytes; false when that never happened.
    [[nodiscard]] bool wait_until_stalled(int n) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const bool body_flows = mode_ == Mode::Silent || body_bytes_.load() >= 3 * n;
            if (requests_.load() >= n && body_flows) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    struct Connection {
        explicit Connection(asio::io_context& io) : socket(io), timer(io) {}
        asio::ip::tcp::socket socket;
        asio::steady_timer timer;
        asio::streambuf request;
    };

    void accept_next() {
        auto c = std::make_shared<Connection>(io_);
        acceptor_.async_accept(c->socket, [this, c](const asio::error_code& ec) {
            if (ec) {
                return;
            }
            connections_.push_back(c);
            asio::async_read_until(c->socket, c->request, "\r\n\r\n",
                                   [this, c](const asio::error_code& read_ec, std::size_t) {
                                       if (!read_ec) {
                                           on_request(c);
                                       }
                                   });
            accept_next();
        });
    }

    void on_request(const std::shared_ptr<Connection>& c) {
        ++requests_;
        if (mode_ == Mode::Trickle) {
            static const std::string HEAD =
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000\r\n\r\n";
            asio::error_code ec;
            asio::write(c->socket, asio::buffer(HEAD), ec);
            trickle(c);
        }
    }

    void trickle(const std::shared_ptr<Connection>& c) {
        asio::error_code ec;
        if (asio::write(c->socket, asio::buffer("x", 1), ec) != 1) {
            return;
        }
        ++body_bytes_;
        c->timer.expires_after(std::chrono::milliseconds(20));
        c->timer.async_wait([this, c](const asio::error_code& wait_ec) {
            if (!wait_ec) {
                trickle(c);
            }
        });
    }

    Mode mode_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<std::shared_ptr<Connection>> connections_; // server thread only
    std::atomic<int> requests_{0};
    std::atomic<int> body_bytes_{0};
    std::thread thread_;
};

} // namespace tavrosel::testing
