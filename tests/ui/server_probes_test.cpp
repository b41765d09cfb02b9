#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "app/app_wiring.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

struct ServerProbesTest : ::testing::Test {
    IsolatedDirs dirs;
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    AppFixture fx{runtime.get()};
    UiHarness ui;
    app::ExamApp& app = *fx.app;
    LoopbackServer server;

    void use_origin(const std::string& origin) {
        auto api = api::ApiClient::create(runtime->context(), origin);
        ASSERT_TRUE(api.ok());
        app.api_client = std::make_shared<const api::ApiClient>(std::move(api).value());
    }
    void serve_ping(int status, std::string body, std::string type) {
        server.routes().Get("/api/report-error/ping",
                            [status, body = std::move(body), type = std::move(type)](
                                const httplib::Request&, httplib::Response& res) {
                                res.status = status;
                                res.set_content(body, type);
                            });
    }
    // Runs the probes and draws frames until the ping's answer has been applied.
    void probe_until_ping_applied() {
        app.refresh_server_info();
        ASSERT_TRUE(ui.frames_until(
            app, [&] { return app.server_status.text != "Memeriksa koneksi server..."; }));
    }
};

TEST_F(ServerProbesTest, PingOnlineAndOfflineTexts) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* type;
        bool online;
        std::string text_prefix;
    };
    const Case cases[] = {
        {"error status with a JSON name", 500, R"({"server": "X"})", "application/json", true,
         "Online (X \u2022 WIB)"},
        {"name and clock", 200, R"({"server":"Ujian-01","time":"07:30"})", "application/json", true,
         "Online (Ujian-01 \u2022 07:30)"},
        {"HTML error page", 502, "<html><body>Bad Gateway</body></html>", "text/html", false,
         "Offline (Respons ping tidak valid: "},
        {"wrong type", 200, R"({"server": 5})", "application/json", false,
         "Offline (Respons ping tidak valid: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer local;
        local.routes().Get("/api/report-error/ping",
                           [&](const httplib::Request&, httplib::Response& res) {
                               res.status = c.status;
                               res.set_content(c.body, c.type);
                           });
        local.start();
        use_origin(local.origin());
        app.server_status.text = "Memeriksa koneksi server...";
        probe_until_ping_applied();
        EXPECT_EQ(app.server_status.online, c.online);
        EXPECT_EQ(app.server_status.text.rfind(c.text_prefix, 0), 0u) << app.server_status.text;
        if (c.online) {
            EXPECT_EQ(app.server_status.text, c.text_prefix);
        }
    }
}

TEST_F(ServerProbesTest, UnreachableServerIsOffline) {
    server.start();
    const std::string origin = server.origin();
    server.stop(); // nothing listens on the port any more
    use_origin(origin);
    probe_until_ping_applied();
    EXPECT_FALSE(app.server_status.online);
    EXPECT_EQ(app.server_status.text.rfind("Offline (Server tidak terjangkau: ", 0), 0u)
        << app.server_status.text;
}

TEST_F(ServerProbesTest, FailedDirectoryLoadKeepsTheEarlierListsAndTokensCount) {
    std::atomic<int> directory_calls{0};
    std::atomic<int> token_calls{0};
    serve_ping(200, R"({"server":"S"})", "application/json");
    server.routes().Get(
        "/api/students-directory", [&](const httplib::Request& req, httplib::Response& res) {
            EXPECT_EQ(req.get_param_value("full"), "1");
            if (directory_calls++ == 0) {
                res.set_content(R"({"success":true,"classes":["XII RPL 1"],"students":[)"
                                R"({"nis":"1","full_name":"Ani","class_name":"XII RPL 1"}]})",
                                "application/json");
            } else {
                res.set_content(R"({"classes":null,"students":[]})", "application/json");
            }
        });
    server.routes().Get("/api/active-tokens", [&](const httplib::Request&, httplib::Response& res) {
        if (token_calls++ == 0) {
            res.set_content(R"({"success":true,"count":9,"tokens":[{"code":"A"},{"code":"B"}]})",
                            "application/json");
        } else {
            res.status = 500;
            res.set_content("<html>down</html>", "text/html");
        }
    });
    server.start();
    use_origin(server.origin());

    app.refresh_server_info();
    ASSERT_TRUE(ui.frames_until(app, [&] {
        return !app.directory.classes.empty() && app.server_status.active_token_count == 2;
    }));
    ASSERT_EQ(app.directory.students.size(), 1u);
    EXPECT_EQ(app.directory.students[0].full_name, "Ani");
    EXPECT_EQ(app.directory.students[0].nisn, "");

    // The second round fails on both. Its events are caught and applied here, so that the test
    // knows they arrived: the failed directory sends an error, the failed token list nothing.
    EventChannel<app::TaskEvent> second;
    runtime->spawn(app::run_background_task(
        {"students_directory", app::event_of(app::students_directory_task(*app.api_client)), {}},
        second.sender()));
    std::atomic<bool> tokens_done{false};
    runtime->spawn([&, api = *app.api_client]() -> asio::awaitable<void> {
        // Named: GCC 12 frees a braced temporary's text twice when it is an argument inside
        // co_await.
        app::BackgroundTask tokens{
            "active_tokens", app::event_of(app::active_tokens_task(api)), {}};
        co_await app::run_background_task(std::move(tokens), second.sender());
        tokens_done = true;
    });
    std::optional<app::TaskEvent> event;
    ASSERT_TRUE(pump_until([] {}, [&] { return (event = second.try_receive()).has_value(); }));
    ASSERT_TRUE(std::holds_alternative<app::StudentsDirectoryFinished>(*event));
    const auto& failed = std::get<app::StudentsDirectoryFinished>(*event).result;
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message.rfind("JSON direktori siswa tidak valid: ", 0), 0u);
    app::apply_task_event(app, std::move(*event));
    ASSERT_TRUE(pump_until([] {}, [&] { return tokens_done.load(); }));
    EXPECT_FALSE(second.try_receive().has_value()); // a failed token list sends nothing
    EXPECT_EQ(app.directory.classes, std::vector<std::string>{"XII RPL 1"});
    EXPECT_EQ(app.directory.students.size(), 1u);
    EXPECT_EQ(app.server_status.active_token_count, 2u);
    EXPECT_EQ(token_calls, 2);
}

} // namespace
} // namespace tavrosel::testing
