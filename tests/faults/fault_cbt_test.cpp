// The fault matrix for the exam server's own requests: token resolution, hub, CBT preview, login,
// exam load, submission and the resend of the queue. Each request kind runs once per fault mode.

#include <gtest/gtest.h>

#include "app/cbt_flow.h"
#include "fault_fixture.h"
#include "retry/retry_queue.h"
#include "storage/autosave_draft.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;
using demo::Fault;

constexpr const char* TOKEN = "UTS-MTK-10";
constexpr const char* NISN = "0091200101"; // Adi Nugroho, X TKJ 1
constexpr const char* DRAFT_KEY = "cbt_UTS-MTK-10_0091200101";
// The short limits (2 s in all) plus generous room for a loaded machine.
constexpr auto WITHIN_LIMIT = 8s;
// Two resolution attempts in a row, each up to the limit.
constexpr auto WITHIN_TWO_LIMITS = 12s;

bool is_tls(const FaultMode& mode) { return !mode.fault.has_value(); }
bool succeeds(const FaultMode& mode) { return mode.fault == Fault::DelayHeaders; }

// What the HTTP client says after the Part's prefix: curl's own words for the cause.
std::string cause_of(const FaultMode& mode) {
    if (is_tls(mode)) {
        return "SSL certificate problem";
    }
    if (mode.fault == Fault::CloseMidBody) {
        return "transfer closed";
    }
    return "timed out"; // hang, trickle
}

// `text` is `prefix` followed by the HTTP client's description of the cause.
::testing::AssertionResult worded(const std::string& text, const std::string& prefix,
                                  const FaultMode& mode) {
    if (text.rfind(prefix, 0) != 0) {
        return ::testing::AssertionFailure() << "\"" << text << "\" lacks \"" << prefix << "\"";
    }
    if (text.find(cause_of(mode), prefix.size()) == std::string::npos) {
        return ::testing::AssertionFailure() << "\"" << text << "\" names no " << cause_of(mode);
    }
    return ::testing::AssertionSuccess();
}

// The login form filled in as the autocomplete would, then started.
void start_cbt_login(FaultFixture& f) {
    app::open_cbt_login(f.app(), TOKEN);
    f.frame();
    auto* login = std::get_if<app::CbtLogin>(&f.app().screen);
    ASSERT_NE(login, nullptr);
    login->student_class = "X TKJ 1";
    login->name = "Adi Nugroho";
    login->nisn = NISN;
    ASSERT_TRUE(f.ui.click(f.app(), "MULAI MENGERJAKAN UJIAN"));
}

class CbtFaults : public ::testing::TestWithParam<FaultMode> {
protected:
    FaultMode mode = GetParam();
    FaultyDemoServer server{is_tls(mode)};
    FaultFixture f;

    void SetUp() override { f.make_app(server.origin()); }

    // The fault of this row on every path beginning with one of `prefixes`. Delays are shorter
    // than the limit; the trickle sends a byte a second.
    void play_on(std::initializer_list<const char*> prefixes) {
        if (is_tls(mode)) {
            return; // the whole server is the fault
        }
        for (const char* prefix : prefixes) {
            server.set_fault(prefix, *mode.fault,
                             mode.fault == Fault::DelayHeaders ? 500ms : 1000ms);
        }
    }

    app::ExamApp& app() { return f.app(); }
    app::CbtLogin* login() { return std::get_if<app::CbtLogin>(&app().screen); }
    cbt::CbtSession* session() {
        auto* exam = std::get_if<app::CbtExam>(&app().screen);
        return exam != nullptr && exam->session ? &*exam->session : nullptr;
    }
    bool click(std::string_view label) { return f.ui.click(app(), label); }
    bool click(std::string_view label, ui::WidgetKind kind) { return f.click(label, kind); }

    void start_login() { start_cbt_login(f); }
    // Logged in on the healthy server, the exam on screen with one answer given.
    void answer_one_question() {
        start_login();
        ASSERT_TRUE(f.pump_until([&] { return session() != nullptr; }, WITHIN_LIMIT))
            << f.toast_text() << "|" << (login() ? login()->error : "");
        ASSERT_TRUE(click("5", ui::WidgetKind::OptionRow)); // the first question's option B
        f.frame();
        ASSERT_EQ(session()->answers().size(), 1u);
        ASSERT_TRUE(storage::load_draft(DRAFT_KEY).has_value());
    }
    void submit() {
        ASSERT_TRUE(click("Kumpulkan Jawaban Ujian"));
        ASSERT_TRUE(click("Ya, Kirim Sekarang"));
    }
    size_t submissions_received() {
        std::lock_guard lock(server.state().mutex);
        return server.state().cbt->submissions.size();
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, CbtFaults, ::testing::ValuesIn(all_fault_modes()), mode_name);

// A failed resolution of a short code falls back to the CBT login with the reason in a toast.
TEST_P(CbtFaults, TokenResolution) {
    play_on({"/api/resolve-exam", "/api/token/"});
    app().submit_entry_input("UTS-MTK-10");
    FrameRecord record;
    ASSERT_TRUE(f.pump_until([&] { return login() != nullptr; }, WITHIN_TWO_LIMITS, &record));
    expect_frames_kept_running(record);
    EXPECT_EQ(login()->token, TOKEN);
    if (succeeds(mode)) {
        EXPECT_EQ(f.toast_text(), ""); // resolved: the login opened without a word
        return;
    }
    const std::string fallback = " \u2014 membuka login CBT Internal untuk kode ini.";
    const std::string toast = f.toast_text();
    ASSERT_GT(toast.size(), fallback.size());
    EXPECT_EQ(toast.substr(toast.size() - fallback.size()), fallback);
    EXPECT_FALSE(f.toast_is_error());
    const std::string reason = toast.substr(0, toast.size() - fallback.size());
    if (mode.fault == Fault::Http500 || mode.fault == Fault::HtmlPage) {
        EXPECT_EQ(reason, "Respons server tidak dikenal untuk token 'UTS-MTK-10'.");
    } else {
        EXPECT_TRUE(worded(reason, "Koneksi gagal ke server: ", mode));
    }
}

TEST_P(CbtFaults, HubSession) {
    play_on({"/hub/choose/"});
    app().open_entry_target(server.origin() + "/hub/choose/HUBXII", "HUBXII");
    FrameRecord record;
    ASSERT_TRUE(
        f.pump_until([&] { return !app().busy_message.has_value(); }, WITHIN_LIMIT, &record));
    expect_frames_kept_running(record);
    const auto* hub = std::get_if<app::Hub>(&app().screen);
    if (succeeds(mode)) {
        ASSERT_NE(hub, nullptr) << f.toast_text();
        EXPECT_EQ(hub->session.links.size(), 3u);
        return;
    }
    if (mode.fault == Fault::Http500 || mode.fault == Fault::HtmlPage) {
        // Not JSON: read as a hub page, which has no exam links.
        ASSERT_NE(hub, nullptr) << f.toast_text();
        EXPECT_TRUE(hub->session.links.empty());
        return;
    }
    EXPECT_EQ(hub, nullptr);
    EXPECT_TRUE(f.toast_is_error());
    EXPECT_TRUE(worded(f.toast_text(), "Gagal memuat daftar link Hub: ", mode));
}

// The preview is only a courtesy: whatever happens, the form stays usable and says nothing.
TEST_P(CbtFaults, LoginPreview) {
    play_on({"/cbt/login"});
    app::open_cbt_login(app(), TOKEN);
    FrameRecord record;
    const bool previewed = f.pump_until([&] { return login()->preview.has_value(); },
                                        succeeds(mode) ? WITHIN_LIMIT : 4s, &record);
    expect_frames_kept_running(record);
    EXPECT_EQ(previewed, succeeds(mode));
    EXPECT_EQ(login()->error, "");
    EXPECT_EQ(f.toast_text(), "");
    f.frame();
    EXPECT_TRUE(f.ui.shows("MULAI MENGERJAKAN UJIAN"));
}

TEST_P(CbtFaults, Login) {
    play_on({"/cbt/login"});
    start_login();
    FrameRecord record;
    ASSERT_TRUE(f.pump_until([&] { return session() != nullptr || !login()->error.empty(); },
                             WITHIN_LIMIT, &record));
    expect_frames_kept_running(record);
    if (succeeds(mode)) {
        EXPECT_NE(session(), nullptr) << login()->error;
        return;
    }
    ASSERT_NE(login(), nullptr);
    EXPECT_FALSE(app().busy_message.has_value());
    const std::string& error = login()->error;
    if (mode.fault == Fault::Http500) {
        EXPECT_EQ(error, "Login CBT gagal (HTTP 500 Internal Server Error).");
    } else if (mode.fault == Fault::HtmlPage || mode.fault == Fault::TrickleBody ||
               mode.fault == Fault::CloseMidBody) {
        // An unreadable body counts as an empty one: neither JSON nor the player page.
        EXPECT_EQ(error, "Login CBT gagal (HTTP 200 OK).");
    } else {
        EXPECT_TRUE(worded(error, "Gagal menghubungi login CBT: ", mode));
    }
}

TEST_P(CbtFaults, ExamLoad) {
    if (is_tls(mode)) {
        GTEST_SKIP() << "the login before it fails on the same handshake (see Login)";
    }
    play_on({"/cbt/exam/"});
    start_login();
    FrameRecord record;
    ASSERT_TRUE(f.pump_until(
        [&] { return session() != nullptr || (login() != nullptr && !f.toast_text().empty()); },
        WITHIN_LIMIT, &record));
    expect_frames_kept_running(record);
    if (succeeds(mode)) {
        ASSERT_NE(session(), nullptr) << f.toast_text();
        EXPECT_EQ(session()->total_questions(), 6u);
        return;
    }
    EXPECT_EQ(session(), nullptr);
    EXPECT_TRUE(f.toast_is_error());
    EXPECT_FALSE(app().busy_message.has_value());
    if (mode.fault == Fault::Hang) {
        EXPECT_TRUE(worded(f.toast_text(), "Gagal memuat soal CBT: ", mode));
    } else {
        EXPECT_EQ(f.toast_text(), "Gagal membaca payload soal CBT dari server.");
    }
}

// Whatever goes wrong, the answers end on the server or in the queue with the draft kept; the
// queued copy reaches the server once the fault is gone.
TEST_P(CbtFaults, Submission) {
    std::unique_ptr<FaultyDemoServer> healthy;
    if (is_tls(mode)) {
        // Logged in on a healthy server; by the submission the exam's server is reached at an
        // address whose certificate nobody vouches for (the submission goes to the exam's own
        // server, not to the configured one).
        healthy = std::make_unique<FaultyDemoServer>();
        f.make_app(healthy->origin());
    }
    answer_one_question();
    if (is_tls(mode)) {
        std::get<app::CbtExam>(app().screen).server = std::make_shared<const api::ApiClient>(
            std::move(api::ApiClient::create(f.runtime->context(), server.origin(), short_limits()))
                .value());
    }
    play_on({"/cbt/submit"});
    submit();
    FrameRecord record;
    ASSERT_TRUE(f.pump_until(
        [&] {
            return std::holds_alternative<app::CbtResult>(app().screen) ||
                   app().pending_submissions > 0;
        },
        WITHIN_LIMIT, &record));
    expect_frames_kept_running(record);
    if (succeeds(mode)) {
        EXPECT_TRUE(std::holds_alternative<app::CbtResult>(app().screen)) << f.toast_text();
        EXPECT_FALSE(storage::load_draft(DRAFT_KEY).has_value());
        EXPECT_EQ(submissions_received(), 1u);
        return;
    }
    std::string message;
    if (mode.fault == Fault::Http500) {
        message = "Server mengembalikan HTTP 500 Internal Server Error saat mengirim jawaban.";
    } else if (mode.fault == Fault::HtmlPage || mode.fault == Fault::TrickleBody ||
               mode.fault == Fault::CloseMidBody) {
        message = "Server mengembalikan HTTP 200 OK saat mengirim jawaban.";
    }
    const std::string toast = f.toast_text();
    EXPECT_TRUE(f.toast_is_error());
    if (message.empty()) {
        EXPECT_TRUE(worded(toast, "Gagal mengirim jawaban CBT: ", mode));
        EXPECT_TRUE(toast.ends_with(". Jawaban masuk antrean kirim ulang otomatis.")) << toast;
    } else {
        EXPECT_EQ(toast, message + " Jawaban masuk antrean kirim ulang otomatis.");
    }
    EXPECT_EQ(app().pending_submissions, 1u);
    auto queued = retry::load_queue();
    ASSERT_EQ(queued.size(), 1u);
    const auto& payload = std::get<retry::RetryPayload::Cbt>(queued[0].payload.value);
    EXPECT_EQ(payload.token, TOKEN);
    EXPECT_EQ(payload.answers.size(), 1u);
    EXPECT_EQ(storage::load_draft(DRAFT_KEY)->answers.size(), 1u);
    if (!is_tls(mode)) {
        ASSERT_NE(session(), nullptr); // still answering, ready to send again
        EXPECT_FALSE(session()->submitting());
    }
    if (is_tls(mode)) {
        return; // the server stays untrusted; the copy waits in the queue
    }

    // Trickled and broken answers may still have been stored by the server; the queued copy is
    // sent again all the same (the server takes duplicates).
    const size_t before = submissions_received();
    server.clear_faults();
    f.fx->clock.advance(10s);
    ASSERT_TRUE(f.pump_until([&] { return app().pending_submissions == 0; }, WITHIN_LIMIT))
        << f.toast_text();
    EXPECT_EQ(submissions_received(), before + 1);
    EXPECT_TRUE(retry::load_queue().empty());
}

// A resend that meets the fault keeps the item, with one more attempt and the reason.
TEST_P(CbtFaults, ResendKeepsTheItem) {
    if (succeeds(mode)) {
        GTEST_SKIP() << "nothing fails to keep";
    }
    retry::RetryPayload::Cbt payload;
    payload.bank_id = 11;
    payload.token = TOKEN;
    payload.student_name = "Adi Nugroho";
    payload.student_class = "X TKJ 1";
    payload.nisn = NISN;
    payload.answers.emplace("101", json::Json("B"));
    ASSERT_TRUE(retry::enqueue_submission(retry::make_cbt_retry_item(payload, 1)).ok());
    app().pending_submissions = 1;
    play_on({"/cbt/submit"});
    f.fx->clock.advance(10s);
    FrameRecord record;
    ASSERT_TRUE(f.pump_until(
        [&] {
            const auto queued = retry::load_queue();
            return queued.empty() || queued[0].attempts == 2;
        },
        WITHIN_LIMIT, &record));
    expect_frames_kept_running(record);
    const auto queued = retry::load_queue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_FALSE(queued[0].last_error.empty());
    EXPECT_EQ(std::get<retry::RetryPayload::Cbt>(queued[0].payload.value).answers.size(), 1u);
    EXPECT_EQ(app().pending_submissions, 1u);
}

// With the real limits: a submission to a server that never answers gives up at 25 s, and the
// answers are queued.
TEST(CbtFaultsAtTheRealLimits, AHungSubmissionIsQueuedAfterTheTotalLimit) {
    FaultyDemoServer server;
    FaultFixture f;
    f.make_app(server.origin(), api::HttpClientSettings{});
    auto& app = f.app();
    start_cbt_login(f);
    ASSERT_TRUE(f.pump_until([&] { return std::holds_alternative<app::CbtExam>(app.screen); },
                             WITHIN_LIMIT));
    ASSERT_TRUE(f.click("5", ui::WidgetKind::OptionRow));
    ASSERT_EQ(std::get<app::CbtExam>(app.screen).session->answers().size(), 1u);
    server.set_fault("/cbt/submit", Fault::Hang);
    ASSERT_TRUE(f.ui.click(app, "Kumpulkan Jawaban Ujian"));
    ASSERT_TRUE(f.ui.click(app, "Ya, Kirim Sekarang"));
    const auto sent = std::chrono::steady_clock::now();
    FrameRecord record;
    ASSERT_TRUE(f.pump_until([&] { return app.pending_submissions == 1; }, 40s, &record));
    const auto waited = std::chrono::steady_clock::now() - sent;
    expect_frames_kept_running(record);
    EXPECT_GE(waited, 24s);
    EXPECT_LT(waited, 35s);
    EXPECT_TRUE(worded(f.toast_text(), "Gagal mengirim jawaban CBT: ", {"hang", Fault::Hang}));
    EXPECT_EQ(retry::load_queue().size(), 1u);
    EXPECT_TRUE(storage::load_draft(DRAFT_KEY).has_value());
}

} // namespace
} // namespace tavrosel::testing
