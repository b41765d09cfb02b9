// One exam, one server: a student who points the client at a server of their own during an exam
// neither changes the address nor receives the answers, and a queued submission goes back to the
// server its exam came from. The school is the demo server's CBT routes in-process; the student's
// server accepts every submission.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "app/cbt_flow.h"
#include "app/support_flow.h"
#include "demo_server.h"
#include "retry/retry_queue.h"
#include "storage/atomic_file.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* TOKEN = "UTS-MTK-10";

// Answers every CBT submission with a score card and keeps the tokens it was sent.
class AcceptingServer {
public:
    AcceptingServer() {
        server_.routes().Post(
            "/cbt/submit", [this](const httplib::Request& req, httplib::Response& res) {
                {
                    std::lock_guard lock(mutex_);
                    tokens_.push_back(req.get_param_value("token"));
                }
                res.set_content(R"({"success":true,"title":"Ujian","token":")" +
                                    req.get_param_value("token") +
                                    R"(","show_score":true,"message":"Jawaban diterima."})",
                                "application/json");
            });
        server_.start();
    }
    [[nodiscard]] std::string origin() const { return server_.origin(); }
    [[nodiscard]] std::vector<std::string> tokens() {
        std::lock_guard lock(mutex_);
        return tokens_;
    }

private:
    LoopbackServer server_;
    std::mutex mutex_;
    std::vector<std::string> tokens_;
};

struct ExamServerTest : ::testing::Test {
    TempDir data;
    ScopedEnv env;
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    demo::DemoState school_state;
    LoopbackServer school;
    AcceptingServer student;
    std::unique_ptr<AppFixture> fx;
    UiHarness ui{ImVec2(1280, 1100)};

    void SetUp() override {
        env.set("LOCALAPPDATA", data.str());
        env.set("ProgramData", data.file("machine"));
        demo::register_fault_routes(school.routes(), school_state);
        demo::register_cbt_routes(school.routes(), school_state);
        school.start();
        school_state.origin = school.origin();
        new_app();
    }
    // A fresh application with a client of its own (an empty cookie store), as after a restart.
    void new_app() {
        fx.reset();
        fx = std::make_unique<AppFixture>(runtime.get());
        app().api_client = client_for(school.origin());
        app().config.base_url = school.origin();
    }
    void log_in() {
        app::open_cbt_login(app(), TOKEN);
        auto& login = std::get<app::CbtLogin>(app().screen);
        login.student_class = "X TKJ 1";
        login.name = "Adi Nugroho";
        login.nisn = "0091200101";
        frame();
        ASSERT_TRUE(ui.click(app(), "MULAI MENGERJAKAN UJIAN"));
        ASSERT_TRUE(pump_until([&] { return std::holds_alternative<app::CbtExam>(app().screen); }))
            << toast_text();
    }
    void TearDown() override {
        fx.reset();
        runtime.reset();
    }
    std::shared_ptr<const api::ApiClient> client_for(const std::string& origin) {
        return std::make_shared<const api::ApiClient>(
            std::move(api::ApiClient::create(runtime->context(), origin)).value());
    }
    app::ExamApp& app() { return *fx->app; }
    void frame() { ui.frame(app()); }
    bool pump_until(const std::function<bool()>& done) { return ui.frames_until(app(), done); }
    [[nodiscard]] std::size_t school_submissions() {
        std::lock_guard lock(school_state.mutex);
        return school_state.cbt->submissions.size();
    }
    [[nodiscard]] std::string toast_text() const {
        return fx->app->toast ? fx->app->toast->text : std::string();
    }
};

TEST_F(ExamServerTest, DuringAnExamTheAddressStaysAndTheAnswersGoWhereTheExamCameFrom) {
    log_in();

    // The "i" button of the top bar opens the diagnostics, open to anyone: the row says why the
    // address cannot be changed, and a forged "Simpan URL" changes nothing.
    ASSERT_TRUE(ui.click(app(), "Lapor Kendala / Info"));
    ASSERT_TRUE(app().diagnostics.open);
    frame();
    EXPECT_TRUE(ui.shows("Alamat server tidak dapat diubah selama ujian berlangsung."));
    EXPECT_EQ(ui.find("Simpan URL"), nullptr);
    app().diagnostics.settings_origin_text = student.origin();
    app::save_server_address(app());
    EXPECT_EQ(app().api_client->base_url(), school.origin());
    EXPECT_EQ(app().config.base_url, school.origin());
    EXPECT_TRUE(fx->app->toast && fx->app->toast->is_error) << toast_text();
    ASSERT_TRUE(ui.click(app(), "Tutup"));

    // Whatever the configured client is by now, the submission goes to the exam's own server.
    app().api_client = client_for(student.origin());
    ASSERT_TRUE(ui.click(app(), "Kumpulkan Jawaban Ujian"));
    ASSERT_TRUE(ui.click(app(), "Ya, Kirim Sekarang"));
    ASSERT_TRUE(pump_until([&] { return std::holds_alternative<app::CbtResult>(app().screen); }))
        << toast_text();
    EXPECT_EQ(school_submissions(), 1u);
    EXPECT_TRUE(student.tokens().empty()) << "the student's server got the answers";
}

TEST_F(ExamServerTest, QueuedAnswersGoBackToTheServerOfTheirExam) {
    AcceptingServer other_school;
    // An item stored with the server of its exam, and one from a file written before the server
    // was kept (it goes to the configured one).
    const std::string queue =
        R"([{"id":"cbt_UTS-MTK-10_1","created_unix":1,"attempts":1,"last_error":"",)"
        R"("payload":{"Cbt":{"bank_id":11,"token":"UTS-MTK-10","student_name":"Adi",)"
        R"("student_class":"X TKJ 1","nisn":"1","violations_count":0,"answers":{"101":"B"},)"
        R"("base_url":")" +
        other_school.origin() +
        R"("}}},)"
        R"({"id":"cbt_UTS-IPA-10_2","created_unix":2,"attempts":1,"last_error":"",)"
        R"("payload":{"Cbt":{"bank_id":12,"token":"UTS-IPA-10","student_name":"Adi",)"
        R"("student_class":"X TKJ 1","nisn":"1","violations_count":0,"answers":{}}}}])";
    ASSERT_TRUE(storage::write_atomic(retry::retry_queue_path(), queue));
    ASSERT_EQ(retry::load_queue().size(), 2u);

    // The student has pointed the configured address at their own server since.
    app().api_client = client_for(student.origin());
    app().pending_submissions = 2;
    app::start_resend_run(app());
    ASSERT_TRUE(pump_until([&] { return app().pending_submissions == 0; })) << toast_text();
    EXPECT_EQ(other_school.tokens(), std::vector<std::string>{"UTS-MTK-10"});
    EXPECT_EQ(student.tokens(), std::vector<std::string>{"UTS-IPA-10"});
}

// Answers queued when the server failed are resent by the next run of the client, whose cookie
// store no longer holds the login: the participant they name stands in for it.
TEST_F(ExamServerTest, AnswersQueuedBeforeARestartAreTakenWithoutTheLoginCookie) {
    log_in();
    demo::add_fault(school_state, {"/cbt/submit", demo::Fault::Http500});
    ASSERT_TRUE(ui.click(app(), "Kumpulkan Jawaban Ujian"));
    ASSERT_TRUE(ui.click(app(), "Ya, Kirim Sekarang"));
    ASSERT_TRUE(pump_until([&] { return app().pending_submissions == 1; })) << toast_text();
    demo::clear_faults(school_state);

    new_app();
    app().pending_submissions = retry::load_queue().size();
    ASSERT_EQ(app().pending_submissions, 1u);
    app::start_resend_run(app());
    ASSERT_TRUE(pump_until([&] { return app().pending_submissions == 0; })) << toast_text();
    EXPECT_TRUE(retry::load_queue().empty());
    ASSERT_EQ(school_submissions(), 1u);
    std::lock_guard lock(school_state.mutex);
    EXPECT_EQ(school_state.cbt->submissions[0]["student_name"], "Adi Nugroho");
}

// Without the cookie only a participant of the directory, on an exam of the server, is taken.
TEST_F(ExamServerTest, SubmissionWithoutTheCookieNeedsAParticipantOfTheDirectory) {
    struct Case {
        const char* name;
        const char* student;
        const char* kelas;
        const char* nisn;
        const char* token;
        int status;
    };
    const Case cases[] = {
        {"the directory's student", "Adi Nugroho", "X TKJ 1", "0091200101", TOKEN, 200},
        {"name in other letter case, NIS", "adi nugroho", "X TKJ 1", "24250101", TOKEN, 200},
        {"wrong NISN", "Adi Nugroho", "X TKJ 1", "0091200102", TOKEN, 401},
        {"wrong class", "Adi Nugroho", "X TKJ 2", "0091200101", TOKEN, 401},
        {"unknown exam", "Adi Nugroho", "X TKJ 1", "0091200101", "UTS-XYZ", 401},
    };
    httplib::Client client("127.0.0.1", school.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const httplib::Params form = {{"bank_id", "11"},
                                      {"token", c.token},
                                      {"student_name", c.student},
                                      {"student_class", c.kelas},
                                      {"nisn", c.nisn},
                                      {"violations_count", "0"},
                                      {"answers_json_payload", R"({"101":"B"})"},
                                      {"format", "json"}};
        auto res = client.Post("/cbt/submit", form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
    }
    EXPECT_EQ(school_submissions(), 2u);
}

} // namespace
} // namespace tavrosel::testing
