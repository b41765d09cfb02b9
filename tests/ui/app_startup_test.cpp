/*
 * Runs create_exam_app with a real runtime, a fake platform and a loopback server, and checks what
 * startup leaves behind: the queue count, the log entry, the probe results and the handling of a
 * token given at launch. The fixture owns the runtime, platform and clock that AppStartup only
 * points to, so they outlive the apps a test creates. Each test sets up the server before building
 * a startup, then draws frames until the probes have been applied.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/app_wiring.h"
#include "retry/retry_queue.h"
#include "storage/activity_log.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

using app::AppStartup;
using app::ExamApp;

struct CreateExamAppTest : ::testing::Test {
    // Declared first so that the environment is redirected before the other members are built and
    // restored only after they are gone.
    IsolatedDirs dirs;
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    platform::FakePlatform platform;
    SystemClock clock;
    LoopbackServer server;
    UiHarness ui;

    // Answers every probe, so that a test can wait until none is in flight any more: requests
    // still running when the runtime is dropped are abandoned with their HTTP transfers.
    void serve_probes() {
        server.routes().Get("/api/report-error/ping", [](const httplib::Request&,
                                                         httplib::Response& res) {
            res.set_content(R"({"server":"Server Ujian","time":"07:15 WIB"})", "application/json");
        });
        server.routes().Get("/api/active-tokens",
                            [](const httplib::Request&, httplib::Response& res) {
                                res.set_content(R"({"tokens":[{"code":"A"}]})", "application/json");
                            });
        server.routes().Get("/api/students-directory",
                            [](const httplib::Request&, httplib::Response& res) {
                                res.set_content(R"({"classes":["X TKJ 2"]})", "application/json");
                            });
        server.start();
    }
    // Each condition matches one served answer: the ping, the single token and the single class.
    // Waiting for fewer could let the app go with a request still running.
    void wait_for_probes(ExamApp& app) {
        ASSERT_TRUE(ui.frames_until(app, [&] {
            return app.server_status.online && app.server_status.active_token_count == 1 &&
                   !app.directory.classes.empty();
        }));
    }

    AppStartup startup(std::optional<std::string> token = std::nullopt) {
        AppStartup s;
        // The origin contains the port bound by start(), so serve_probes() must have run; before
        // that it would end in ":0".
        s.config.base_url = server.origin();
        s.token = std::move(token);
        s.runtime = runtime.get();
        s.platform = &platform;
        s.clock = &clock;
        return s;
    }
};

TEST_F(CreateExamAppTest, StartsLogsProbesAndReadsTheQueue) {
    serve_probes();
    retry::RetrySubmissionItem queued;
    // Saved before creation, which is when the queue is read. Two identical items still count as
    // two.
    ASSERT_TRUE(retry::save_queue({queued, queued}).ok());

    auto created = create_exam_app(startup());
    ASSERT_TRUE(created.ok());
    ExamApp& app = *created.value();
    EXPECT_EQ(app.pending_submissions, 2u);
    EXPECT_EQ(app.api_client->base_url(), server.origin());
    EXPECT_NE(
        storage::activity_report_text().find("Tavrosel Exam Windows Zembra v1.0.1+101 dibuka"),
        std::string::npos);
    // The probes run from creation on; the frames apply them.
    wait_for_probes(app);
    EXPECT_EQ(app.server_status.text, "Online (Server Ujian \u2022 07:15 WIB)");
}

TEST_F(CreateExamAppTest, StartupTokenGoesThroughTheEntrySubmission) {
    serve_probes();
    platform.monitors = 2;
    auto created = create_exam_app(startup("  KQ73M "));
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(created.value()->dialogs.info_popup.has_value()); // the monitor gate ran first
    EXPECT_EQ(created.value()->dialogs.info_popup->title, "Terdeteksi Layar Ganda");
    wait_for_probes(*created.value());

    platform.monitors = 1;
    // With one monitor the gate has nothing to report, so a popup or toast here could only come
    // from the blank token.
    auto blank = create_exam_app(startup(" \t "));
    ASSERT_TRUE(blank.ok());
    EXPECT_FALSE(blank.value()->dialogs.info_popup.has_value());
    EXPECT_FALSE(blank.value()->toast.has_value()); // a blank token is not submitted at all
    wait_for_probes(*blank.value());
}

} // namespace
} // namespace tavrosel::testing
