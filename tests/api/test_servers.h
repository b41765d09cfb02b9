#pragma once

// Loopback servers for the HTTP tests and benchmarks: a cpp-httplib server on an ephemeral port,
// servers that never answer, never accept or stall mid-response, a test certificate authority,
// and a way to wait for a coroutine from a plain thread.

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
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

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
            static const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000\r\n\r\n";
            asio::error_code ec;
            asio::write(c->socket, asio::buffer(head), ec);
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

// A throw-away certificate authority and a server certificate for 127.0.0.1 signed by it.
struct TestPki {
    std::string ca_pem;
    X509* server_cert = nullptr;
    EVP_PKEY* server_key = nullptr;

    TestPki() {
        EVP_PKEY* ca_key = EVP_EC_gen("P-256");
        X509* ca = make_cert(ca_key, nullptr, ca_key, "Tavrosel Test CA", true);
        server_key = EVP_EC_gen("P-256");
        server_cert = make_cert(server_key, ca, ca_key, "127.0.0.1", false);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, ca);
        char* data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        ca_pem.assign(data, static_cast<size_t>(len));
        BIO_free(bio);
        X509_free(ca);
        EVP_PKEY_free(ca_key);
    }
    ~TestPki() {
        X509_free(server_cert);
        EVP_PKEY_free(server_key);
    }
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

private:
    static void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    static X509* make_cert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const char* cn,
                           bool is_ca) {
        static long serial = 1;
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
        X509* ext_issuer = issuer != nullptr ? issuer : cert;
        if (is_ca) {
            add_ext(cert, ext_issuer, NID_basic_constraints, "critical,CA:TRUE");
            add_ext(cert, ext_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            add_ext(cert, ext_issuer, NID_basic_constraints, "CA:FALSE");
            add_ext(cert, ext_issuer, NID_subject_alt_name, "IP:127.0.0.1");
            add_ext(cert, ext_issuer, NID_ext_key_usage, "serverAuth");
        }
        X509_sign(cert, issuer_key, EVP_sha256());
        return cert;
    }
};

} // namespace tavrosel::testing
