// Proxies, time limits, TLS and many requests in flight, against loopback servers only.

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include "api/http_client.h"
#include "api/http_fixture.h"
#include "api/test_pki.h"
#include "api/test_servers.h"
#include "common/runtime.h"
#include "platform/environment.h"

namespace tavrosel::api {
namespace {

using testing::LocalServer;
using testing::run_sync;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name), old_(platform::env_var(name)) {
        platform::set_env_var(name,
                              value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    ~ScopedEnv() { platform::set_env_var(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

using testing::direct;

class HttpTransportTest : public testing::HttpFixture {};

// A forward proxy that answers itself and records the request lines it was sent.
class RecordingProxy {
public:
    RecordingProxy() {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_);
            targets_.push_back(req.target);
            res.set_content("via proxy", "text/plain");
        };
        srv_.server().Get(".*", record);
        srv_.start();
    }
    [[nodiscard]] std::string address() const {
        return "http://127.0.0.1:" + std::to_string(srv_.port());
    }
    std::vector<std::string> targets() {
        std::lock_guard lock(m_);
        return targets_;
    }

private:
    LocalServer<> srv_;
    std::mutex m_;
    std::vector<std::string> targets_;
};

TEST_F(HttpTransportTest, ProxyFromEitherSpellingOfTheEnvironmentIsUsed) {
    // libcurl on its own ignores the upper-case HTTP_PROXY; the client must not.
    for (const char* name : {"HTTP_PROXY", "http_proxy"}) {
        SCOPED_TRACE(name);
        RecordingProxy proxy;
        // All four variables are removed first, so that only the spelling under test counts and a
        // NO_PROXY of the machine can't exempt the host. The set object below then finds its
        // variable missing and removes it again at the end of the pass, before these four bring
        // back the original values.
        ScopedEnv upper("HTTP_PROXY", nullptr);
        ScopedEnv lower("http_proxy", nullptr);
        ScopedEnv no_upper("NO_PROXY", nullptr);
        ScopedEnv no_lower("no_proxy", nullptr);
        ScopedEnv set(name, proxy.address().c_str());

        // Default settings instead of direct(), which would replace the environment's proxies with
        // none.
        const HttpClient client = make_client(HttpClientSettings{}); // proxies from the environment
        // The .invalid domain is reserved and never resolves, so an answer can come only from the
        // proxy, which looks nothing up.
        auto r =
            send(client, HttpRequest::get("http://ujian.sekolah.invalid/api/report-error/ping"));
        ASSERT_TRUE(r) << r.message();
        EXPECT_EQ(r->body, "via proxy");
        EXPECT_EQ(proxy.targets(),
                  std::vector<std::string>{"http://ujian.sekolah.invalid/api/report-error/ping"});
    }
}

TEST_F(HttpTransportTest, NoProxyHostsGoDirect) {
    RecordingProxy proxy;
    LocalServer<> target;
    target.server().Get("/x", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("direct", "text/plain");
    });
    target.start();
    // The lower-case spellings are cleared so that the values checked below can come only from the
    // upper-case ones.
    ScopedEnv lower("http_proxy", nullptr);
    ScopedEnv no_lower("no_proxy", nullptr);
    ScopedEnv upper("HTTP_PROXY", proxy.address().c_str());
    ScopedEnv no_upper("NO_PROXY", "127.0.0.1");

    const ProxySettings env = proxy_settings_from_environment();
    EXPECT_EQ(env.http, proxy.address());
    EXPECT_EQ(env.no_proxy, "127.0.0.1");
    auto r = send(make_client(HttpClientSettings{}), HttpRequest::get(target.origin() + "/x"));
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->body, "direct");
    // The body already tells the two servers apart; the empty list adds that the proxy wasn't even
    // asked.
    EXPECT_TRUE(proxy.targets().empty());
}

TEST_F(HttpTransportTest, AServerThatNeverAnswersEndsAtTheTotalLimit) {
    testing::SilentServer silent;
    HttpClientSettings s = direct();
    s.total_timeout = std::chrono::milliseconds(300);
    auto r = send(make_client(s), HttpRequest::get(silent.origin() + "/cbt/exam/ABC?format=json"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.message().find("timed out"), std::string::npos) << r.message();
    EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
}

// An answer whose body breaks off keeps its status and loses its body; a failure before any
// answer (also behind a redirect that was followed) stays a transport failure.
TEST_F(HttpTransportTest, ABodyThatBreaksOffIsToldApartFromNoAnswer) {
    testing::StallingServer trickling(testing::StallingServer::Mode::Trickle);
    testing::SilentServer silent;
    LocalServer<> server;
    server.server().Get("/half", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100, "application/json",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                     return offset == 0 && sink.write("{\"success\":true,", 16);
                                 });
    });
    server.server().Get("/moved", [&silent](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(silent.origin() + "/elsewhere");
    });
    server.server().Get("/whole", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.start();

    HttpClientSettings s = direct();
    s.total_timeout = std::chrono::milliseconds(500);
    const HttpClient client = make_client(s);
    struct Case {
        const char* name;
        std::string url;
        bool answered;              // status kept, body_error set
        const char* error_contains; // in body_error or in the transport error
        ErrorKind kind;
    };
    const Case cases[] = {
        {"trickled past the total limit", trickling.origin() + "/slow", true, "timed out",
         ErrorKind::Timeout},
        {"closed mid-body", server.origin() + "/half", true, "transfer closed", ErrorKind::Read},
        {"redirected to a server that never answers", server.origin() + "/moved", false,
         "timed out", ErrorKind::Timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = send(client, HttpRequest::get(c.url));
        if (!c.answered) {
            ASSERT_FALSE(r);
            EXPECT_NE(r.message().find(c.error_contains), std::string::npos) << r.message();
            EXPECT_EQ(r.error().kind, c.kind);
            continue;
        }
        ASSERT_TRUE(r) << r.message();
        EXPECT_EQ(r->status, 200);
        ASSERT_TRUE(r->body_error.has_value());
        EXPECT_NE(r->body_error->message.find(c.error_contains), std::string::npos)
            << r->body_error->message;
        EXPECT_EQ(r->body_error->kind, c.kind);
        EXPECT_EQ(r->body, "");
    }
    auto whole = send(client, HttpRequest::get(server.origin() + "/whole"));
    ASSERT_TRUE(whole) << whole.message();
    EXPECT_FALSE(whole->body_error.has_value());
    EXPECT_EQ(whole->body, "{}");
}

TEST_F(HttpTransportTest, AServerThatNeverAcceptsEndsAtTheConnectLimit) {
    testing::FullBacklogServer full;
    if (!full.full()) {
        GTEST_SKIP() << "the accept queue could not be filled on this system";
    }
    HttpClientSettings s = direct();
    s.connect_timeout = std::chrono::milliseconds(300);
    s.total_timeout = std::chrono::seconds(20);
    auto r = send(make_client(s), HttpRequest::get(full.origin() + "/"));
    ASSERT_FALSE(r);
    // curl words the connect phase ("Connection timeout after ...", "Failed to connect ...") apart
    // from the whole-request limit ("Operation timed out after ...").
    EXPECT_NE(r.message().find("onnect"), std::string::npos) << r.message();
    EXPECT_EQ(r.message().find("Operation timed out"), std::string::npos) << r.message();
    EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
}

TEST_F(HttpTransportTest, ARefusedConnectionIsATransportFailure) {
    int port = 0;
    {
        testing::SilentServer closed;
        port = closed.port();
    }
    auto r =
        send(make_client(), HttpRequest::get("http://127.0.0.1:" + std::to_string(port) + "/"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.message().find(std::to_string(port)), std::string::npos) << r.message();
    EXPECT_EQ(r.error().kind, ErrorKind::Connect);
}

TEST_F(HttpTransportTest, HttpsOnlyRefusesHttpAndARedirectToIt) {
    testing::TestPki pki;
    // Counts on the server's side, because a failed Result alone wouldn't show whether the plain
    // server had been contacted.
    std::atomic<int> plain_requests{0};
    LocalServer<> plain;
    plain.server().Get("/setup.exe", [&](const httplib::Request&, httplib::Response& res) {
        ++plain_requests;
        res.set_content("MZ", "application/octet-stream");
    });
    plain.start();
    LocalServer<httplib::SSLServer> secure(pki.server_cert, pki.server_key);
    secure.server().Get("/setup.exe", [&](const httplib::Request&, httplib::Response& res) {
        // An https answer that leads down to http: the first URL is acceptable under https_only
        // and only the redirect breaks the rule.
        res.set_redirect(plain.origin() + "/setup.exe");
    });
    secure.start();
    HttpClientSettings trusting = direct();
    trusting.ca_pem = pki.ca_pem;
    const HttpClient client = make_client(trusting);

    // The first URL breaks the rule directly, the second only after one redirect; both must fail.
    for (const std::string& url :
         {plain.origin() + "/setup.exe", secure.origin("https") + "/setup.exe"}) {
        SCOPED_TRACE(url);
        HttpRequest req = HttpRequest::get(url);
        req.https_only = true;
        const auto r = send(client, std::move(req));
        // The message is evaluated only when the assertion fails, which means that r holds a
        // response and its status can be read.
        ASSERT_FALSE(r) << "status " << r->status;
        EXPECT_NE(r.message().find("http"), std::string::npos) << r.message();
    }
    EXPECT_EQ(plain_requests.load(), 0);
    // Without the flag the same redirect is followed.
    const auto followed = send(client, HttpRequest::get(secure.origin("https") + "/setup.exe"));
    ASSERT_TRUE(followed) << followed.message();
    EXPECT_EQ(followed->body, "MZ");
}

TEST_F(HttpTransportTest, HungRequestsDoNotDelayAHealthyOne) {
    testing::SilentServer silent;
    LocalServer<> healthy;
    healthy.server().Get("/api/report-error/ping",
                         [](const httplib::Request&, httplib::Response& res) {
                             res.set_content(R"({"ok":true})", "application/json");
                         });
    healthy.start();
    const HttpClient client = make_client();

    // All fifty use the same client as the healthy request, so a client that ran transfers one
    // after another, or let a stalled one block its loop, would hold up the healthy one.
    constexpr int HUNG = 50;
    std::atomic<int> hung_done{0};
    std::atomic<int> hung_failed{0};
    for (int i = 0; i < HUNG; ++i) {
        // These coroutines refer to the client, the silent server and the counters of this test,
        // so the test waits for them below before those locals go away.
        runtime_->spawn([&]() -> asio::awaitable<void> {
            auto r = co_await client.send(HttpRequest::get(silent.origin() + "/cbt/exam/X"));
            // The failure is counted before completion, so once hung_done reaches 50, hung_failed
            // is final too.
            hung_failed += r ? 0 : 1;
            ++hung_done;
        });
    }
    // Generous bound: the healthy request must not wait for the 25-second limit of the others.
    auto started = std::chrono::steady_clock::now();
    auto ok = send(client, HttpRequest::get(healthy.origin() + "/api/report-error/ping"));
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(ok) << ok.message();
    EXPECT_EQ(ok->status, 200);
    // Proves that the fifty were still pending when the healthy reply came, so the time measured
    // really is time spent alongside them.
    EXPECT_EQ(hung_done.load(), 0);
    EXPECT_LT(waited, std::chrono::seconds(8));

    // Closing the silent listener resets the queued connections, so the hung requests end now.
    silent.close();
    // Polls because spawned coroutines hand back nothing to wait on here. The bound of 30 seconds
    // counts from before the healthy request and lies beyond the 25-second limit, so a stuck
    // coroutine shows as a wrong count instead of a hanging test.
    while (hung_done.load() < HUNG &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(hung_done.load(), HUNG);
    // None of them may report success, since the silent server never sent an answer.
    EXPECT_EQ(hung_failed.load(), HUNG);
}

} // namespace
} // namespace tavrosel::api
