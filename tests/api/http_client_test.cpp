/*
 * Runs HttpClient and ApiClient against loopback httplib servers and checks both sides of the
 * exchange: the headers and bodies the server receives, and the status, text, cookies, redirects,
 * progress and failures the caller gets back. Tests that talk to a server register their routes,
 * start it, and only then build URLs from its origin. Clients use direct() settings, so proxy
 * variables on the machine play no part. Requests run as coroutines on a Runtime while the test
 * blocks until each has finished. Handlers run on server threads and hand over what they saw
 * through captured locals, which are read after the reply is in.
 */
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/http_client.h"
#include "api/http_fixture.h"
#include "api/test_servers.h"
#include "common/runtime.h"

namespace tavrosel::api {
namespace {

using testing::LocalServer;
using testing::run_sync;

// Spelled out here instead of being read from HttpClientSettings, so a changed default fails both
// the settings check and the check of the header on the wire.
constexpr const char* USER_AGENT = "TavroselExamZembra/1.0.1+101 (Windows Zero-WebView)";

using testing::direct;

// The fixture starts a new runtime for each test, so no client or cookie store carries over from
// one test to the next.
class HttpClientTest : public testing::HttpFixture {};

TEST_F(HttpClientTest, DefaultSettingsAreThoseOfTheExamServerClient) {
    const HttpClientSettings s;
    EXPECT_EQ(s.user_agent, USER_AGENT);
    EXPECT_TRUE(s.cookie_store);
    EXPECT_EQ(s.connect_timeout, std::chrono::seconds(10));
    EXPECT_EQ(s.total_timeout, std::chrono::seconds(25));
    EXPECT_EQ(s.max_redirects, 10);
    EXPECT_EQ(s.default_accept, "*/*");
    EXPECT_EQ(s.idle_connection_limit, std::chrono::seconds(90));
    EXPECT_FALSE(s.ca_pem.has_value());
}

TEST_F(HttpClientTest, UserAgentOutsideHeaderCharactersFailsConstruction) {
    // One sample for each kind of refused byte: CR LF, which would end the header line and begin a
    // second header; 0x7F, the DEL control character; and 0xC3 0xA9, a UTF-8 letter outside ASCII.
    for (const char* bad : {"Agent\r\nX-Injected: 1", "Agent\x7F", "Agent \xC3\xA9"}) {
        SCOPED_TRACE(bad);
        HttpClientSettings s;
        s.user_agent = bad;
        auto c = HttpClient::create(runtime_->context(), s);
        ASSERT_FALSE(c);
        // rfind with position 0 can match only at the start, so this is a prefix test; the reason
        // after the colon is left open and printed on failure.
        EXPECT_EQ(c.message().rfind("Gagal inisialisasi HTTP client: ", 0), 0u) << c.message();
    }
    // The accepted edge cases: tab is the one control character let through here, and ~ (0x7E) is
    // the last printable one before DEL.
    HttpClientSettings tab;
    tab.user_agent = "Agent\t1 ~";
    EXPECT_TRUE(HttpClient::create(runtime_->context(), tab));
}

TEST_F(HttpClientTest, EveryRequestCarriesTheUserAgentAndOneAcceptHeader) {
    struct Seen {
        std::string method, user_agent, accept, content_type, body;
        // get_header_value returns a single value, so a duplicate Accept header would show up only
        // in this count.
        size_t accept_count = 0;
    };
    std::mutex m;
    std::vector<Seen> seen;
    LocalServer<> srv;
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        // Server threads append under the lock. The test reads the list without it, but only after
        // all five replies have arrived.
        std::lock_guard lock(m);
        seen.push_back({req.method, req.get_header_value("User-Agent"),
                        req.get_header_value("Accept"), req.get_header_value("Content-Type"),
                        req.body, req.get_header_value_count("Accept")});
        res.set_content("{}", "application/json");
    };
    srv.server().Get("/page", record);
    srv.server().Post("/form", record);
    srv.server().Post("/json", record);
    srv.start();

    auto api = ApiClient::create(runtime_->context(), srv.origin(), direct());
    ASSERT_TRUE(api) << api.message();
    HttpRequest page = HttpRequest::get(srv.origin() + "/page");
    page.accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    // Each request finishes before the next one starts, so seen[0] to seen[4] follow the order of
    // these five calls. The first overrides Accept, the second falls back to the client default,
    // and the ApiClient calls ask for JSON on their own.
    ASSERT_TRUE(send(api->http(), page));
    ASSERT_TRUE(send(api->http(), HttpRequest::get(srv.origin() + "/page")));
    ASSERT_TRUE(run_sync(*runtime_, api->get_json("/page")));
    ASSERT_TRUE(run_sync(*runtime_, api->post_form("/form", {{"nama", "Budi S"}, {"kelas", ""}})));
    ASSERT_TRUE(run_sync(*runtime_, api->post_json("/json", R"({"a":1})")));

    ASSERT_EQ(seen.size(), 5u);
    for (const auto& s : seen) {
        EXPECT_EQ(s.user_agent, USER_AGENT);
        EXPECT_EQ(s.accept_count, 1u);
    }
    EXPECT_EQ(seen[0].accept, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(seen[1].accept, "*/*");
    EXPECT_EQ(seen[2].accept, "application/json");
    EXPECT_EQ(seen[3].method, "POST");
    EXPECT_EQ(seen[3].accept, "application/json");
    EXPECT_EQ(seen[3].content_type, "application/x-www-form-urlencoded");
    // In form encoding the space in "Budi S" becomes +, and the empty value keeps its key and
    // equals sign instead of being dropped.
    EXPECT_EQ(seen[3].body, "nama=Budi+S&kelas=");
    EXPECT_EQ(seen[4].content_type, "application/json");
    EXPECT_EQ(seen[4].body, R"({"a":1})");
}

TEST_F(HttpClientTest, LabClientWithoutUserAgentSendsNone) {
    // The starting value tells a handler that never ran ("unset") from one that ran and found no
    // header ("").
    std::string ua = "unset";
    LocalServer<> srv;
    srv.server().Get("/exit-lock", [&](const httplib::Request& req, httplib::Response& res) {
        ua = req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "";
        res.set_content(R"({"exit_lock":true})", "application/json");
    });
    srv.start();
    HttpClientSettings s = direct();
    // An empty user agent means that the header is left out, which is why the handler asks
    // has_header first.
    s.user_agent.clear();
    s.cookie_store = false;
    s.connect_timeout = std::chrono::milliseconds(1500);
    s.total_timeout = std::chrono::milliseconds(2000);
    auto r = send(make_client(s), HttpRequest::get(srv.origin() + "/exit-lock"));
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(ua, "");
}

TEST_F(HttpClientTest, CookiesAreSharedByCopiesButNotByANewClient) {
    LocalServer<> srv;
    srv.server().Get("/cbt/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "cbt_session=abc123; Path=/; HttpOnly");
        res.set_content("ok", "text/plain");
    });
    srv.server().Get("/cbt/exam", [](const httplib::Request& req, httplib::Response& res) {
        // Echoes the Cookie header, so the response body shows exactly what the client sent. Path
        // and HttpOnly are instructions to the client and do not come back, leaving only
        // cbt_session=abc123.
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    srv.start();

    const HttpClient first = make_client();
    ASSERT_TRUE(send(first, HttpRequest::get(srv.origin() + "/cbt/login")));
    auto same = send(first, HttpRequest::get(srv.origin() + "/cbt/exam"));
    ASSERT_TRUE(same) << same.message();
    EXPECT_EQ(same->body, "cbt_session=abc123");

    // The copy never logged in itself; it sends the session because both handles use one cookie
    // store.
    const HttpClient copy = first; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_TRUE(copy.shares_with(first));
    auto copied = send(copy, HttpRequest::get(srv.origin() + "/cbt/exam"));
    ASSERT_TRUE(copied) << copied.message();
    EXPECT_EQ(copied->body, "cbt_session=abc123");

    // A separately created client starts with an empty store, so the server sees no Cookie header
    // and echoes an empty body.
    const HttpClient fresh = make_client();
    EXPECT_FALSE(fresh.shares_with(first));
    auto other = send(fresh, HttpRequest::get(srv.origin() + "/cbt/exam"));
    ASSERT_TRUE(other) << other.message();
    EXPECT_EQ(other->body, "");
}

TEST_F(HttpClientTest, FollowsTenRedirectsAndFailsOnTheEleventh) {
    LocalServer<> srv;
    // /hop/N redirects to /hop/N-1 until 0 answers, so N is the number of redirects needed.
    // /hop/10 takes exactly the ten allowed by default; /hop/11 would need one more.
    srv.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        if (left == 0) {
            res.set_content("tiba", "text/plain");
        } else {
            res.set_redirect("/hop/" + std::to_string(left - 1));
        }
    });
    srv.start();
    const HttpClient client = make_client();

    auto ten = send(client, HttpRequest::get(srv.origin() + "/hop/10"));
    ASSERT_TRUE(ten) << ten.message();
    EXPECT_EQ(ten->status, 200);
    EXPECT_EQ(ten->body, "tiba");
    // The Location header is only a path, yet final_url is the complete URL of the last hop.
    EXPECT_EQ(ten->final_url, srv.origin() + "/hop/0");

    auto eleven = send(client, HttpRequest::get(srv.origin() + "/hop/11"));
    ASSERT_FALSE(eleven);
    EXPECT_NE(eleven.message().find("redirect"), std::string::npos) << eleven.message();
}

TEST_F(HttpClientTest, BodyIsReadAsLossyUtf8AndStatusIsAResponse) {
    LocalServer<> srv;
    srv.server().Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
        // An HTTP error status still yields a successful Result; is_success() is what tells 404
        // from 200.
        res.status = 404;
        res.set_content(std::string("ok \xFF\xFE end \xC3\xA9"), "text/html; charset=iso-8859-1");
    });
    srv.start();
    auto r = send(make_client(), HttpRequest::get(srv.origin() + "/bytes"));
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->status, 404);
    EXPECT_FALSE(r->is_success());
    EXPECT_EQ(r->body, "ok \xFF\xFE end \xC3\xA9");
    // 0xFF and 0xFE can't occur in UTF-8, so each becomes U+FFFD (EF BF BD), while C3 A9 stays as
    // it is despite the iso-8859-1 label. The raw body has 12 bytes and the text 16, and
    // content_length goes with the raw body.
    EXPECT_EQ(r->text(), "ok \xEF\xBF\xBD\xEF\xBF\xBD end \xC3\xA9");
    EXPECT_EQ(r->content_type, "text/html; charset=iso-8859-1");
    EXPECT_EQ(r->content_length, r->body.size());
}

TEST_F(HttpClientTest, UnusableUrlsFailBeforeAnythingIsSent) {
    const HttpClient client = make_client();
    // In turn: no scheme at all, a port above 65535, and two schemes that are not HTTP.
    for (const char* bad :
         {"not a url", "http://127.0.0.1:99999/", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(bad);
        auto r = send(client, HttpRequest::get(bad));
        ASSERT_FALSE(r);
        EXPECT_FALSE(r.message().empty());
    }
    HttpRequest injected = HttpRequest::get("http://127.0.0.1:1/");
    // Written out unchanged, this value would end the X-A line and add a header X-B of its own.
    injected.headers = {{"X-A", "1\r\nX-B: 2"}};
    EXPECT_FALSE(send(client, injected));
}

TEST_F(HttpClientTest, ProgressIsReportedAndTheTimeLimitCanBeRaisedPerRequest) {
    const std::string payload(300'000, 'x');
    LocalServer<> srv;
    srv.server().Get("/installer.exe", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload, "application/octet-stream");
    });
    srv.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // 700 ms lies between the client's limit of 250 ms and the 30 s given to the patient
        // request, so the same route fails with the first and succeeds with the second.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        res.set_content("late", "text/plain");
    });
    srv.start();
    HttpClientSettings s = direct();
    s.total_timeout = std::chrono::milliseconds(250);
    const HttpClient client = make_client(s);

    // The progress callback writes these by reference while the transfer runs on the runtime;
    // send() blocks until it is over, so they outlive the callback's use.
    std::atomic<std::uint64_t> last_received{0};
    std::atomic<std::uint64_t> last_total{0};
    HttpRequest download = HttpRequest::get(srv.origin() + "/installer.exe");
    download.total_timeout = std::chrono::seconds(300);
    download.on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        last_received = received;
        // An unknown total is stored as 0, which would fail the comparison with 300,000 below.
        last_total = total.value_or(0);
    };
    auto r = send(client, download);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->body.size(), payload.size());
    EXPECT_EQ(last_received.load(), payload.size());
    EXPECT_EQ(last_total.load(), payload.size());

    EXPECT_FALSE(send(client, HttpRequest::get(srv.origin() + "/slow")));
    HttpRequest patient = HttpRequest::get(srv.origin() + "/slow");
    patient.total_timeout = std::chrono::seconds(30);
    auto late = send(client, patient);
    ASSERT_TRUE(late) << late.message();
    EXPECT_EQ(late->body, "late");
}

TEST(ApiClientTest, OriginTrailingSlashesGiveOneSlashBeforeThePath) {
    // This test has no fixture and starts its own runtime. rt is a Result around a pointer, hence
    // *rt for the pointer and **rt for the Runtime itself.
    auto rt = Runtime::start();
    ASSERT_TRUE(rt);
    LocalServer<> srv;
    std::string path_seen;
    srv.server().Post("/cbt/login", [&](const httplib::Request& req, httplib::Response& res) {
        path_seen = req.target;
        res.set_content("{}", "application/json");
    });
    srv.start();
    // All trailing slashes must go, not just one: with "///" the base URL still equals the bare
    // origin, and the path brings its own single slash.
    for (const std::string suffix : {"", "/", "///"}) {
        SCOPED_TRACE(suffix);
        auto api = ApiClient::create((*rt)->context(), srv.origin() + suffix, direct());
        ASSERT_TRUE(api) << api.message();
        EXPECT_EQ(api->base_url(), srv.origin());
        EXPECT_EQ(api->url("/cbt/login?format=json"), srv.origin() + "/cbt/login?format=json");
        auto r = run_sync(**rt, api->post_form("/cbt/login?format=json", {{"format", "json"}}));
        ASSERT_TRUE(r) << r.message();
        // target includes the query string, so this also shows that the format field in the form
        // body neither replaces nor repeats the one in the URL.
        EXPECT_EQ(path_seen, "/cbt/login?format=json");
        // Copying an ApiClient copies the handle, not the client behind it, so both keep using the
        // same cookies.
        const ApiClient copy = *api; // NOLINT(performance-unnecessary-copy-initialization)
        EXPECT_TRUE(copy.http().shares_with(api->http()));
    }
}

} // namespace
} // namespace tavrosel::api
