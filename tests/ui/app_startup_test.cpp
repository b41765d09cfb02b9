#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/app_wiring.h"
#include "storage/activity_log.h"
#include "storage/retry_queue.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

using app::AppStartup;
using app::ExamApp;

struct CreateExamAppTest : ::testing::Test {
    IsolatedDirs dirs;
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    platform::FakePlatform platform;
    SystemClock clock;
    LoopbackServer server;
    UiHarness ui;

    AppStartup startup(std::optional<std::string> token = std::nullopt) {
        AppStartup s;
        s.config.base_url = server.origin();
        s.token = std::move(token);
        s.runtime = runtime.get();
        s.platform = &platform;
        s.clock = &clock;
        return s;
    }
};

TEST_F(CreateExamAppTest, StartsLogsProbesAndReadsTheQueue) {
    server.routes().Get(
        "/api/report-error/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"server":"Server Ujian","time":"07:15 WIB"})", "application/json");
        });
    server.start();
    storage::RetrySubmissionItem queued;
    ASSERT_TRUE(storage::save_queue({queued, queued}).ok());

    auto created = create_exam_app(startup());
    ASSERT_TRUE(created.ok());
    ExamApp& app = *created.value();
    EXPECT_EQ(app.pending_submissions, 2u);
    EXPECT_EQ(app.api_client->base_url(), server.origin());
    EXPECT_NE(
        storage::activity_report_text().find("Tavrosel Exam Windows Zembra v1.0.1+101 dibuka"),
        std::string::npos);
    // The ping runs from creation on; the frames apply it.
    ASSERT_TRUE(pump_until([&] { ui.frame(app); }, [&] { return app.server_online; }));
    EXPECT_EQ(app.server_status_text, "Online (Server Ujian \u2022 07:15 WIB)");
}

TEST_F(CreateExamAppTest, StartupTokenGoesThroughTheEntrySubmission) {
    server.start();
    platform.monitors = 2;
    auto created = create_exam_app(startup("  KQ73M "));
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(created.value()->info_popup.has_value()); // the monitor gate ran first
    EXPECT_EQ(created.value()->info_popup->title, "Terdeteksi Layar Ganda");

    platform.monitors = 1;
    auto blank = create_exam_app(startup(" \t "));
    ASSERT_TRUE(blank.ok());
    EXPECT_FALSE(blank.value()->info_popup.has_value());
    EXPECT_FALSE(blank.value()->toast.has_value()); // a blank token is not submitted at all
}

} // namespace
} // namespace tavrosel::testing
