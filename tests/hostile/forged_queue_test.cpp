// A forged Google Form item in retry_queue.json aimed at the exam server's own submission: the
// resend run posts it without the student's session cookie, and an address that is no web
// address is not posted at all. The real frame and resend run on the UI harness.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/cbt_protocol.h"
#include "api/test_servers.h"
#include "app/cbt_flow.h"
#include "gform/google_form_task.h"
#include "retry/retry_queue.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* SESSION_COOKIE = "sesi_cbt=RAHASIA-SISWA";

// The school's exam server, as far as this needs it: the login sets the session cookie, and the
// submission accepts only a request that carries it. Every Cookie header it was sent is kept.
class ExamServer {
public:
    ExamServer() {
        server_.routes().Post("/cbt/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "; Path=/");
            res.set_content(R"({"success": true})", "application/json");
        });
        server_.routes().Post(
            "/cbt/submit", [this](const httplib::Request& req, httplib::Response& res) {
                const std::string cookie = req.get_header_value("Cookie");
                {
                    std::lock_guard lock(mutex_);
                    submit_cookies_.push_back(cookie);
                }
                if (cookie.find(SESSION_COOKIE) == std::string::npos) {
                    res.status = 403;
                    res.set_content(R"({"success": false, "message": "Sesi tidak ditemukan."})",
                                    "application/json");
                    return;
                }
                // Taken as the student's: to the Google Form classifier a page naming formResponse.
                res.set_content(R"({"success": true, "message": "Berhasil formResponse"})",
                                "application/json");
            });
        server_.start();
    }
    [[nodiscard]] std::string origin() const { return server_.origin(); }
    [[nodiscard]] std::vector<std::string> submit_cookies() {
        std::lock_guard lock(mutex_);
        return submit_cookies_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> submit_cookies_;
    LoopbackServer server_;
};

struct ForgedQueueTest : ::testing::Test {
    IsolatedDirs dirs;
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    ExamServer server;
    std::unique_ptr<AppFixture> fx = std::make_unique<AppFixture>(runtime.get());
    UiHarness ui;

    void SetUp() override {
        api::HttpClientSettings direct;
        direct.proxy = api::ProxySettings{};
        app().api_client = std::make_shared<const api::ApiClient>(
            std::move(api::ApiClient::create(runtime->context(), server.origin(), direct)).value());
    }
    app::ExamApp& app() { return *fx->app; }
    bool pump_until(const std::function<bool()>& done) { return ui.frames_until(app(), done); }
};

retry::RetrySubmissionItem forged(const std::string& action_url, std::uint64_t ms) {
    retry::RetryPayload::GoogleForm form;
    form.action_url = action_url;
    form.title = "Angket";
    form.fields = {{"bank_id", "1"},
                   {"token", "UTS-MTK-10"},
                   {"answers_json_payload", R"({"1":"A"})"},
                   {"format", "json"}};
    return retry::make_gform_retry_item(std::move(form), ms);
}

TEST_F(ForgedQueueTest, ResendCarriesNoSessionCookieAndPostsOnlyToWebAddresses) {
    // The student is logged in: the exam server's cookie is in the client, and it works.
    ASSERT_TRUE(run_sync(*runtime, api::login_cbt(*app().api_client, "Adi", "X", "1", "T")).ok());
    retry::RetryPayload::Cbt own;
    own.token = "UTS-MTK-10";
    ASSERT_TRUE(run_sync(*runtime, api::submit_cbt(*app().api_client, own)).ok());
    ASSERT_EQ(server.submit_cookies().size(), 1u);
    ASSERT_NE(server.submit_cookies()[0].find(SESSION_COOKIE), std::string::npos);

    // Someone planted two Google Form items: one posting to the exam server's submission, one
    // naming a local file.
    ASSERT_TRUE(
        retry::enqueue_submission(forged(server.origin() + "/cbt/submit?format=json", 1'000)).ok());
    ASSERT_TRUE(retry::enqueue_submission(forged("file:///etc/passwd", 2'000)).ok());
    app::start_resend_run(app());
    ASSERT_TRUE(pump_until([&] {
        const auto q = retry::load_queue();
        return !retry::flush_in_progress() && (q.size() < 2 || q[1].attempts == 2);
    }));

    const auto cookies = server.submit_cookies();
    ASSERT_EQ(cookies.size(), 2u); // the student's own submission, then the forged post
    EXPECT_EQ(cookies[1].find(SESSION_COOKIE), std::string::npos) << cookies[1];
    const auto left = retry::load_queue();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].last_error, "Google Form menolak kiriman (HTTP 403). Periksa kembali isian "
                                  "wajib atau pembatasan formulir.");
    EXPECT_EQ(left[1].last_error, gform::NOT_A_WEB_ADDRESS);
}

} // namespace
} // namespace tavrosel::testing
