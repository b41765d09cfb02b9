// The Google Form against a bad network or a broken server: the demo form loaded and its answers
// posted through the real frame while one fault mode plays on the path, and the queued answers
// resent by the app's own timer once the fault is gone.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/gform_flow.h"
#include "fault_fixture.h"
#include "retry/retry_queue.h"
#include "storage/autosave_draft.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;
using FieldList = std::vector<std::pair<std::string, std::string>>;

constexpr const char* FORM_PATH = "/docs.google.com/forms/d/e/demo-form/viewform";
constexpr const char* RESPONSE_PATH = "/docs.google.com/forms/d/e/demo-form/formResponse";
constexpr const char* TITLE = "Survei Demo Tavrosel";
constexpr const char* QUEUED_SUFFIX =
    " \u2014 Jawaban juga disimpan di antrean kirim ulang otomatis.";
// The short limits end every held request within 2 s; this leaves room for a loaded machine.
constexpr auto WITHIN = 8s;

// What a step ends in: exactly `text`, or (with a cause) `text` followed by the HTTP client's own
// description, which must mention the cause.
struct Expected {
    std::string text;
    const char* cause = nullptr;
};

struct Row {
    const char* mode;
    std::optional<Expected> load;   // the error toast; nothing: the form opens
    std::optional<Expected> submit; // the error; nothing: the answers are recorded
    // The demo took the post before its answer broke off, so the resend records it a second time.
    bool recorded_before_fault = false;
    // A resend run while the fault still plays keeps the item.
    bool resend_while_faulty = false;
};

const std::string REFUSED_500 =
    "Google Form menolak kiriman (HTTP 500). Periksa kembali isian wajib atau pembatasan formulir.";
const std::string REFUSED_200 =
    "Google Form menolak kiriman (HTTP 200). Periksa kembali isian wajib atau pembatasan formulir.";
const std::string NO_DEFINITION =
    "Data struktur Google Form (FB_PUBLIC_LOAD_DATA_) tidak ditemukan. Kemungkinan formulir "
    "memerlukan login atau formatnya tidak didukung.";

const std::vector<Row>& rows() {
    static const std::vector<Row> ROWS = {
        {"delay_before_headers", std::nullopt, std::nullopt},
        {"trickle_body", Expected{"Gagal membaca HTML Google Form: ", "timed out"},
         Expected{"Gagal mengirim Google Form: ", "timed out"}, true},
        {"close_mid_body", Expected{"Gagal membaca HTML Google Form: ", "closed"},
         Expected{"Gagal mengirim Google Form: ", "closed"}, true},
        // The status of the form page is not looked at: the page without a definition decides.
        {"http_500", Expected{NO_DEFINITION}, Expected{REFUSED_500}, false, true},
        // A login portal's page: no definition to load; as an answer, no confirmation text.
        {"html_instead_of_json", Expected{NO_DEFINITION}, Expected{REFUSED_200}},
        {"hang", Expected{"Gagal mengunduh Google Form: ", "timed out"},
         Expected{"Gagal mengirim Google Form: ", "timed out"}, false, true},
        {"untrusted_tls", Expected{"Gagal mengunduh Google Form: ", "SSL certificate problem"},
         Expected{"Gagal mengirim Google Form: ", "SSL certificate problem"}, false, true},
    };
    return ROWS;
}

const Row& row_of(const std::string& name) {
    const auto& all = rows();
    auto it = std::find_if(all.begin(), all.end(), [&](const Row& r) { return name == r.mode; });
    EXPECT_NE(it, all.end()) << name;
    return it != all.end() ? *it : all.front();
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

void expect_message(const std::string& actual, const Expected& expected) {
    if (expected.cause == nullptr) {
        EXPECT_EQ(actual, expected.text);
        return;
    }
    ASSERT_TRUE(actual.starts_with(expected.text)) << actual;
    const std::string description = actual.substr(expected.text.size());
    EXPECT_FALSE(description.empty());
    EXPECT_NE(lower(description).find(lower(expected.cause)), std::string::npos) << actual;
}

std::chrono::milliseconds delay_of(demo::Fault fault) {
    // Shorter than the 2 s limit before the headers; one byte a second for a trickle.
    return fault == demo::Fault::DelayHeaders ? 500ms : 1000ms;
}

// The draft key of the demo form whose responses go to `action_url`.
std::string draft_key(const std::string& action_url) {
    return storage::gform_draft_key(TITLE, action_url);
}

// The draft of an earlier run: the required questions but "Kota asal", which the test types.
void seed_draft(const std::string& action_url) {
    storage::AutosaveDraft draft;
    draft.session_key = draft_key(action_url);
    draft.answers = {
        {"entry.1001", "Sari"}, {"entry.1003", "Bandung"}, {"entry.2001", "Tidak setuju"}};
    ASSERT_TRUE(storage::save_draft(draft).ok());
}

// What the answers above plus "Medan" post, in the model's order with the hidden fields.
const FieldList EXPECTED_FIELDS = {
    {"entry.1001", "Sari"},
    {"entry.1003", "Bandung"},
    {"entry.2001", "Tidak setuju"},
    {"entry.1008", "Medan"},
    {"fvv", "1"},
    {"pageHistory", "0,1,2"},
    {"submissionTimestamp", "-1"},
    {"fbzx", "-5318008421337"},
};

std::vector<FieldList> responses(FaultyDemoServer& server) {
    std::lock_guard lock(server.state().mutex);
    std::vector<FieldList> out;
    for (const auto& r : server.state().gform_responses) {
        FieldList fields;
        for (const auto& pair : r["fields"]) {
            fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        out.push_back(std::move(fields));
    }
    return out;
}

// The demo form's page served from elsewhere with its response address on the server behind the
// untrusted certificate: the form loads, its answers go where the client trusts no answer.
class ForeignActionPage {
public:
    ForeignActionPage(FaultyDemoServer& page_source, const std::string& action_origin) {
        httplib::Client fetch(page_source.origin());
        auto got = fetch.Get(FORM_PATH);
        EXPECT_TRUE(got && got->status == 200);
        page_ = got ? got->body : "";
        const std::string from = page_source.origin() + RESPONSE_PATH;
        const size_t at = page_.find(from);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) {
            page_.replace(at, from.size(), action_origin + RESPONSE_PATH);
        }
        server_.set_keep_alive_max_count(1);
        server_.Get(FORM_PATH, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(page_, "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~ForeignActionPage() {
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string page_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
};

class GoogleFormFaultTest : public ::testing::TestWithParam<FaultMode> {
protected:
    FaultFixture f;
    const FaultMode& mode = GetParam();
    const Row& row = row_of(mode.name);

    [[nodiscard]] bool tls() const { return !mode.fault; }
    void set_fault(FaultyDemoServer& server, const char* path) {
        if (mode.fault) {
            server.set_fault(path, *mode.fault, delay_of(*mode.fault));
        }
    }
    void open_form(const std::string& origin) {
        app::open_google_form(f.app(), origin + FORM_PATH);
    }
    gform::GoogleFormPlayerState& player() {
        return std::get<app::GoogleFormExam>(f.app().screen).player;
    }
    [[nodiscard]] bool on_form() const {
        return std::holds_alternative<app::GoogleFormExam>(f.fx->app->screen);
    }

    void click(std::string_view label) { ASSERT_TRUE(f.ui.click(f.app(), label)) << label; }
    // Clicks somewhere empty so that no field keeps the keyboard.
    void blur() {
        f.ui.hover([&] { f.frame(); }, 2, 1000);
        f.ui.mouse_down(true);
        f.frame();
        f.ui.mouse_down(false);
        f.frame();
    }
    // To the last section, "Kota asal" typed there, then "Kirim Jawaban" and "Ya, Kirim".
    void answer_and_submit() {
        click("Bagian Berikutnya \u27a1");
        click("Bagian Berikutnya \u27a1");
        f.frame();
        const ui::ProbeItem* field = f.ui.find("Jawaban Anda...", ui::WidgetKind::TextField);
        ASSERT_NE(field, nullptr);
        f.ui.hover([&] { f.frame(); }, field->rect.cx(), field->rect.cy());
        f.ui.mouse_down(true);
        f.frame();
        f.ui.mouse_down(false);
        f.frame();
        f.ui.type(f.app(), "Medan");
        blur();
        click("Kirim Jawaban");
        ASSERT_TRUE(player().confirm_open);
        // A new window is placed in its second frame.
        f.frame();
        click("Ya, Kirim");
    }
    // One resend run started by the app's 10 s timer, pumped until `done` holds.
    template <typename Pred> bool timed_resend_run(Pred done) {
        f.fx->clock.advance(10s);
        return f.pump_until(done, WITHIN);
    }
};

// Loading the form with the fault on its page: the Part's sentence as an error toast on the screen
// where the address was entered, or (a delay within the limit) the form itself.
TEST_P(GoogleFormFaultTest, LoadingTheForm) {
    FaultyDemoServer server(tls());
    set_fault(server, FORM_PATH);
    f.make_app(server.origin());

    open_form(server.origin());
    EXPECT_EQ(f.app().busy_message, "Memuat & mem-parse Google Form secara native...");
    FrameRecord record;
    ASSERT_TRUE(f.pump_until([&] { return !f.app().busy_message; }, WITHIN, &record));
    expect_frames_kept_running(record);
    f.frame();

    if (!row.load) {
        ASSERT_TRUE(on_form());
        EXPECT_GE(record.waited, delay_of(demo::Fault::DelayHeaders));
        EXPECT_EQ(player().model.title, TITLE);
        EXPECT_EQ(f.app().session_label, TITLE);
        EXPECT_TRUE(f.ui.shows("Bagian 1/3: Survei Demo Tavrosel"));
        EXPECT_FALSE(f.fx->app->toast);
        return;
    }
    EXPECT_TRUE(std::holds_alternative<app::Home>(f.app().screen));
    EXPECT_TRUE(f.app().session_label.empty());
    EXPECT_TRUE(f.toast_is_error());
    expect_message(f.toast_text(), *row.load);
    EXPECT_TRUE(f.ui.shows(f.toast_text())) << f.toast_text();
}

// Posting the answers with the fault on the response address: recorded, or the error in the
// player's status line with the answers queued (and the draft gone); a resend while the fault
// plays keeps the item; once the fault is gone, the timer's resend delivers the stored fields.
TEST_P(GoogleFormFaultTest, SubmittingTheAnswers) {
    FaultyDemoServer server;
    std::optional<FaultyDemoServer> untrusted;
    std::optional<ForeignActionPage> foreign;
    std::string page_origin = server.origin();
    std::string action_url = server.origin() + RESPONSE_PATH;
    if (tls()) {
        untrusted.emplace(true);
        foreign.emplace(server, untrusted->origin());
        page_origin = foreign->origin();
        action_url = untrusted->origin() + RESPONSE_PATH;
    }
    ASSERT_NO_FATAL_FAILURE(seed_draft(action_url));
    f.make_app(page_origin);
    open_form(page_origin);
    ASSERT_TRUE(f.pump_until([&] { return on_form(); }, WITHIN));
    ASSERT_EQ(player().model.action_url, action_url);

    set_fault(server, RESPONSE_PATH);
    ASSERT_NO_FATAL_FAILURE(answer_and_submit());
    EXPECT_TRUE(player().submitting);
    EXPECT_EQ(f.app().busy_message, "Mengirim Google Form...");
    FrameRecord record;
    ASSERT_TRUE(f.pump_until([&] { return !f.app().busy_message; }, WITHIN, &record));
    expect_frames_kept_running(record);
    f.frame();

    if (!row.submit) {
        ASSERT_TRUE(std::holds_alternative<app::GoogleFormDone>(f.app().screen));
        EXPECT_GE(record.waited, delay_of(demo::Fault::DelayHeaders));
        EXPECT_TRUE(f.ui.shows("Survei Demo Tavrosel \u2014 Terkirim"));
        EXPECT_TRUE(f.ui.shows("Jawaban Google Form berhasil dikirim dan dicatat!"));
        ASSERT_EQ(responses(server).size(), 1u);
        EXPECT_EQ(responses(server)[0], EXPECTED_FIELDS);
        EXPECT_FALSE(storage::load_draft(draft_key(action_url)));
        EXPECT_TRUE(retry::load_queue().empty());
        EXPECT_EQ(f.app().pending_submissions, 0u);
        return;
    }

    // Still on the form, the answers kept, the failure said and queued.
    ASSERT_TRUE(on_form());
    EXPECT_FALSE(player().submitting);
    const std::string status = player().status_text;
    ASSERT_TRUE(status.ends_with(QUEUED_SUFFIX)) << status;
    const std::string error = status.substr(0, status.size() - std::string(QUEUED_SUFFIX).size());
    expect_message(error, *row.submit);
    EXPECT_TRUE(f.ui.shows(status));
    EXPECT_EQ(player().answers.at("entry.1008"), "Medan");
    // The queue holds the answers now; no draft is left for the next student on this PC.
    EXPECT_FALSE(storage::load_draft(draft_key(action_url)));

    EXPECT_EQ(f.app().pending_submissions, 1u);
    auto queue = retry::load_queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_TRUE(queue[0].id.starts_with("gform_")) << queue[0].id;
    EXPECT_EQ(queue[0].attempts, 1u);
    EXPECT_EQ(queue[0].last_error, error);
    const auto* payload = std::get_if<retry::RetryPayload::GoogleForm>(&queue[0].payload.value);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->action_url, action_url);
    EXPECT_EQ(payload->title, TITLE);
    EXPECT_EQ(payload->fields, EXPECTED_FIELDS);
    const size_t recorded = row.recorded_before_fault ? 1u : 0u;
    EXPECT_EQ(responses(server).size(), recorded);

    if (row.resend_while_faulty) {
        ASSERT_TRUE(timed_resend_run([&] {
            const auto stored = retry::load_queue();
            return !stored.empty() && stored[0].attempts == 2 && !retry::flush_in_progress();
        }));
        f.frame();
        queue = retry::load_queue();
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_EQ(queue[0].attempts, 2u);
        expect_message(queue[0].last_error, *row.submit);
        const auto* kept = std::get_if<retry::RetryPayload::GoogleForm>(&queue[0].payload.value);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->fields, EXPECTED_FIELDS);
        EXPECT_EQ(f.app().pending_submissions, 1u);
        EXPECT_FALSE(f.fx->app->toast && !f.toast_is_error()) << f.toast_text();
        EXPECT_EQ(responses(server).size(), recorded);
    }
    if (tls()) {
        return; // nobody comes to vouch for the certificate: the item waits, as checked above
    }

    server.clear_faults();
    ASSERT_TRUE(timed_resend_run([&] { return f.app().pending_submissions == 0; }));
    EXPECT_EQ(f.app().pending_submissions, 0u);
    std::ifstream file(retry::retry_queue_path());
    const std::string stored((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(stored.substr(0, stored.find_last_not_of(" \n") + 1), "[]");
    EXPECT_EQ(f.toast_text(), "1 kiriman offline berhasil tersinkron ke server.");
    EXPECT_FALSE(f.toast_is_error());
    const auto got = responses(server);
    ASSERT_EQ(got.size(), recorded + 1);
    EXPECT_EQ(got.back(), EXPECTED_FIELDS);
}

INSTANTIATE_TEST_SUITE_P(Modes, GoogleFormFaultTest, ::testing::ValuesIn(all_fault_modes()),
                         mode_name);

} // namespace
} // namespace tavrosel::testing
