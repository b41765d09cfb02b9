// The Google Form end to end: the demo form served in-process, the real frame driven by the UI
// harness, the answers posted to the demo's response endpoint.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "api/api_client.h"
#include "app/gform_flow.h"
#include "demo_server.h"
#include "gform/google_form_task.h"
#include "retry/retry_queue.h"
#include "storage/autosave_draft.h"
#include "storage/data_paths.h"
#include "testing/scoped_env.h"
#include "ui/picture_shelf.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

using FieldList = std::vector<std::pair<std::string, std::string>>;

// The Google host name is a path segment here. The demo server listens on the loopback address,
// and a full form address is its origin followed by this path.
constexpr const char* FORM_PATH = "/docs.google.com/forms/d/e/demo-form/viewform";
constexpr const char* RESPONSE_PATH = "/docs.google.com/forms/d/e/demo-form/formResponse";
// Another form with the same title, answered elsewhere.
constexpr const char* TWIN_PATH = "/docs.google.com/forms/d/e/twin-form/viewform";
constexpr const char* TWIN_RESPONSE_PATH = "/docs.google.com/forms/d/e/twin-form/formResponse";
constexpr const char* TITLE = "Survei Demo Tavrosel";
constexpr const char* HINT = "Jawaban Anda...";

// Runs the demo server on its own thread for the life of the object. The recorded responses are
// shared between that thread and the test, so they are read under the mutex of the state.
class DemoForm {
public:
    explicit DemoForm(int port = 0) {
        // Routes are registered before the listening thread starts, so no request can arrive ahead
        // of them.
        demo::register_gform_routes(server_, state_);
        // The twin: the demo page with its responses going to another form.
        server_.Get(TWIN_PATH, [this](const httplib::Request&, httplib::Response& res) {
            // The handler asks its own server for the demo page over a second connection, which
            // another worker of the server answers. The port is read at request time, after the
            // constructor has set it.
            httplib::Client self("127.0.0.1", port_);
            auto page = self.Get(FORM_PATH);
            std::string body = page ? page->body : std::string();
            const std::string from = RESPONSE_PATH;
            // The search goes on from the place just replaced. The new path does not contain the
            // old one, so the loop moves forward and ends.
            for (auto at = body.find(from); at != std::string::npos; at = body.find(from, at)) {
                body.replace(at, from.size(), TWIN_RESPONSE_PATH);
            }
            res.set_content(body, "text/html; charset=utf-8");
        });
        // One request per connection, so that stopping does not wait out an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        // Port 0 takes any free port; a given port lets a second server take over the address of a
        // stopped one. Binding happens here and not in the thread, so the port is known when the
        // constructor returns, and -1 marks a failed bind.
        port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1")
                          : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~DemoForm() { stop(); }
    void stop() {
        // A test may stop the server early and the destructor stops it again: after the join the
        // thread is no longer joinable, so the second call does nothing.
        if (thread_.joinable()) {
            // Stopping comes before joining, because the thread returns only when the server has
            // stopped listening.
            server_.stop();
            thread_.join();
        }
    }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns copies, so the caller can compare them without holding the lock. The fields are a
    // list of pairs and not a map, which keeps their order and repeated names.
    std::vector<FieldList> responses() {
        std::lock_guard<std::mutex> lock(state_.mutex);
        std::vector<FieldList> out;
        for (const auto& r : state_.gform_responses) {
            FieldList fields;
            for (const auto& pair : r["fields"]) {
                fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
            out.push_back(std::move(fields));
        }
        return out;
    }

private:
    httplib::Server server_;
    demo::DemoState state_;
    int port_ = -1;
    std::thread thread_;
};

class GoogleFormFlowTest : public ::testing::Test {
protected:
    explicit GoogleFormFlowTest(ImVec2 display = ImVec2(1280, 1500)) : ui_(display) {}
    void SetUp() override {
        env_.set("LOCALAPPDATA", dir_.str());
        auto rt = Runtime::start();
        ASSERT_TRUE(rt.ok()) << rt.message();
        runtime_ = std::move(rt).value();
        ASSERT_GT(demo_.port(), 0);
        auto client = api::ApiClient::create(runtime_->context(), demo_.origin());
        ASSERT_TRUE(client.ok()) << client.message();
        api_ = std::make_shared<const api::ApiClient>(std::move(client).value());
        new_app();
    }

    // A fresh application state, as after a restart of the client.
    void new_app() {
        fixture_.reset();
        fixture_ = std::make_unique<AppFixture>(runtime_.get());
        fixture_->app->api_client = api_;
    }
    app::ExamApp& app() { return *fixture_->app; }

    bool pump_until(const std::function<bool()>& done) { return ui_.frames_until(app(), done); }
    // Until no picture of the form is still loading: one that ends (this fixture serves none, so
    // its link text takes the place of its taller placeholder) moves the buttons under it, and a
    // click in those frames would miss.
    bool pictures_settled() {
        return pump_until([&] {
            for (const auto& [url, entry] : app().pictures.shelf().entries) {
                if (entry.state == ui::PictureState::Loading) {
                    return false;
                }
            }
            return true;
        });
    }
    bool open_form(const char* path = FORM_PATH) {
        app().screen = app::Home{};
        app::open_google_form(app(), demo_.origin() + path);
        return pump_until(
            [&] { return std::holds_alternative<app::GoogleFormExam>(app().screen); });
    }
    [[nodiscard]] std::string draft_key(const char* response_path = RESPONSE_PATH) const {
        return storage::gform_draft_key(TITLE, demo_.origin() + response_path);
    }
    // Answers to every required question: the draft of an earlier run, or a queued response.
    [[nodiscard]] static gform::GoogleFormAnswers complete_answers(const std::string& name) {
        return {{"entry.1001", name},
                {"entry.1003", "Bandung"},
                {"entry.2001", "Tidak setuju"},
                {"entry.1008", "Medan"}};
    }
    void seed_draft(const gform::GoogleFormAnswers& answers) {
        storage::AutosaveDraft draft;
        draft.session_key = draft_key();
        draft.answers = answers;
        ASSERT_TRUE(storage::save_draft(draft).ok());
    }
    // To the last section and "Ya, Kirim".
    void submit_from_the_last_section() {
        // Bounded: a button the harness cannot reach must fail the test, not loop.
        for (int i = 0; i < 10 && gform::has_next_section(player()); ++i) {
            click("Bagian Berikutnya \u27a1");
        }
        submit();
    }
    const gform::GoogleFormPlayerState& player() {
        return std::get<app::GoogleFormExam>(app().screen).player;
    }
    // Clicks the n-th item drawn with `label` (several fields share the hint).
    void click_nth(std::string_view label, size_t n) {
        ui_.frame(app());
        std::vector<const ui::ProbeItem*> found;
        for (const auto& item : ui_.probe().items) {
            if (item.label == label && item.kind != ui::WidgetKind::Text) {
                found.push_back(&item);
            }
        }
        ASSERT_LT(n, found.size()) << label;
        const float x = found[n]->rect.cx();
        const float y = found[n]->rect.cy();
        ui_.hover([&] { ui_.frame(app()); }, x, y);
        ui_.mouse_down(true);
        ui_.frame(app());
        ui_.mouse_down(false);
        ui_.frame(app());
    }
    void click(std::string_view label) { ASSERT_TRUE(ui_.click(app(), label)) << label; }
    void type_into(size_t field, std::string_view text) {
        click_nth(HINT, field);
        ui_.type(app(), text);
    }
    // Clicks somewhere empty so that no field keeps the keyboard.
    void blur() {
        ui_.hover([&] { ui_.frame(app()); }, 2, 700);
        ui_.mouse_down(true);
        ui_.frame(app());
        ui_.mouse_down(false);
        ui_.frame(app());
    }
    void submit() {
        blur();
        click("Kirim Jawaban");
        ASSERT_TRUE(player().confirm_open);
        // A new window is placed in its second frame.
        ui_.frame(app());
        click("Ya, Kirim");
    }

    TempDir dir_;
    ScopedEnv env_;
    std::unique_ptr<Runtime> runtime_;
    DemoForm demo_;
    std::shared_ptr<const api::ApiClient> api_;
    std::unique_ptr<AppFixture> fixture_;
    UiHarness ui_;
};

TEST_F(GoogleFormFlowTest, AnswersEveryKindAcrossSectionsAndSubmits) {
    ASSERT_TRUE(open_form());
    EXPECT_FALSE(app().busy_message);
    EXPECT_EQ(app().session_label, "Survei Demo Tavrosel");
    ui_.frame(app());
    EXPECT_TRUE(ui_.shows("Bagian 1/3: Survei Demo Tavrosel"));
    EXPECT_FALSE(ui_.shows("\u2b05 Bagian Sebelumnya"));
    EXPECT_TRUE(ui_.shows(
        "\u26a0 Pertanyaan 'Tanggal lahir' menggunakan tipe Google Form #9 yang belum didukung "
        "penuh."));

    // Section 1: short answer, paragraph, multiple choice.
    type_into(0, "  Budi  ");
    type_into(1, "Belajar pecahan");
    click("Jakarta");

    // A restart restores what was typed from the draft.
    new_app();
    ASSERT_TRUE(open_form());
    ui_.frame(app());
    const ui::ProbeItem* name = ui_.find(HINT, ui::WidgetKind::TextField);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(player().answers.at("entry.1001"), "  Budi  ");
    EXPECT_EQ(player().answers.at("entry.1002"), "Belajar pecahan");
    EXPECT_EQ(player().answers.at("entry.1003"), "Jakarta");
    EXPECT_NE(ui_.find("Jakarta", ui::WidgetKind::OptionRow)->detail, "");

    click("Bagian Berikutnya \u27a1");
    ui_.frame(app());
    EXPECT_TRUE(ui_.shows("Bagian 2/3: Bagian Pilihan"));
    EXPECT_TRUE(ui_.shows("\u2b05 Bagian Sebelumnya"));
    // Drop-down, checkboxes ticked out of order, linear scale with its default 1 to 5.
    click("-- Pilih --");
    click("Kelas XI");
    click("Sunda");
    click("Inggris");
    click("Jawa");
    click("Jawa");
    click("4");
    EXPECT_EQ(player().answers.at("entry.1005"), json::Json::array({"Sunda", "Inggris"}));

    ASSERT_TRUE(pictures_settled());
    click("Bagian Berikutnya \u27a1");
    ui_.frame(app());
    EXPECT_TRUE(ui_.shows("Bagian 3/3: Bagian 3"));
    EXPECT_TRUE(ui_.shows("Penilaian pembelajaran\nPilih satu untuk setiap baris"));
    EXPECT_TRUE(ui_.shows("Tipe #9 tidak didukung tanpa browser."));
    click_nth("Setuju", 0);
    click_nth("Ragu", 1);

    // "Kota asal" is still empty: refused in place, nothing sent.
    submit();
    EXPECT_EQ(player().status_text, "Pertanyaan wajib belum diisi: Kota asal");
    EXPECT_EQ(player().current_section, 2u);
    EXPECT_TRUE(demo_.responses().empty());

    type_into(0, "Bandung");
    submit();
    ASSERT_TRUE(
        pump_until([&] { return std::holds_alternative<app::GoogleFormDone>(app().screen); }));
    ui_.frame(app());
    EXPECT_TRUE(ui_.shows("Survei Demo Tavrosel \u2014 Terkirim"));
    EXPECT_TRUE(ui_.shows("Jawaban Google Form berhasil dikirim dan dicatat!"));
    const FieldList expected = {
        {"entry.1001", "Budi"},
        {"entry.1002", "Belajar pecahan"},
        {"entry.1003", "Jakarta"},
        {"entry.1004", "Kelas XI"},
        {"entry.1005", "Sunda"},
        {"entry.1005", "Inggris"},
        {"entry.1006", "4"},
        {"entry.2001", "Setuju"},
        {"entry.2002", "Ragu"},
        {"entry.1008", "Bandung"},
        {"fvv", "1"},
        {"pageHistory", "0,1,2"},
        {"submissionTimestamp", "-1"},
        {"fbzx", "-5318008421337"},
    };
    ASSERT_EQ(demo_.responses().size(), 1u);
    EXPECT_EQ(demo_.responses()[0], expected);
    EXPECT_FALSE(storage::load_draft(draft_key()));
    EXPECT_EQ(fixture_->persistence->session_removals, 1);
    EXPECT_EQ(app().pending_submissions, 0u);

    click("Kembali ke Menu Utama");
    EXPECT_TRUE(std::holds_alternative<app::Home>(app().screen));
}

// The form as teachers write it: "Other" with its own text on a single choice and on checkboxes,
// a scale with its end labels, a rating answered like a scale. The typed Other texts survive a
// restart in the draft and reach the form as Google reads them.
TEST_F(GoogleFormFlowTest, OtherTextsScaleLabelsAndRatingReachTheForm) {
    constexpr const char* OTHER_HINT = "Tulis jawaban lain...";
    ASSERT_NO_FATAL_FAILURE(seed_draft(complete_answers("Sari")));
    ASSERT_TRUE(open_form());
    // Section 1: the single choice's Other chosen by its row, then typed.
    click("Lainnya:");
    click_nth(OTHER_HINT, 0);
    ui_.type(app(), "Ibu Kota Nusantara");
    EXPECT_EQ(player().answers.at("entry.1003"), gform::OTHER_OPTION);

    // Section 2: typing into the checkboxes' Other ticks it; the scale shows its end labels.
    click("Bagian Berikutnya \u27a1");
    ui_.frame(app());
    EXPECT_TRUE(ui_.shows("1 \u2014 Belum siap"));
    EXPECT_TRUE(ui_.shows("5 \u2014 Sangat siap"));
    click_nth(OTHER_HINT, 0);
    ui_.type(app(), "Bahasa Bali");
    click("Inggris");
    EXPECT_EQ(player().answers.at("entry.1005"),
              json::Json::array({gform::OTHER_OPTION, "Inggris"}));

    // Section 3: the rating is answered, not refused.
    click("Bagian Berikutnya \u27a1");
    ui_.frame(app());
    EXPECT_TRUE(ui_.shows("Beri bintang untuk pembelajaran minggu ini"));
    EXPECT_FALSE(ui_.shows("Tipe #18 tidak didukung tanpa browser."));
    for (const std::string& warning : player().model.warnings) {
        EXPECT_EQ(warning.find("Beri bintang"), std::string::npos) << warning;
    }
    click("5");
    EXPECT_EQ(player().answers.at("entry.1009"), "5");

    // A restart shows both texts again from the draft, their options chosen.
    new_app();
    ASSERT_TRUE(open_form());
    ui_.frame(app());
    const ui::ProbeItem* first = ui_.find(OTHER_HINT, ui::WidgetKind::TextField);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->detail, "Ibu Kota Nusantara");
    EXPECT_NE(ui_.find("Lainnya:", ui::WidgetKind::OptionRow)->detail, "");
    click("Bagian Berikutnya \u27a1");
    ui_.frame(app());
    const ui::ProbeItem* second = ui_.find(OTHER_HINT, ui::WidgetKind::TextField);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->detail, "Bahasa Bali");

    submit_from_the_last_section();
    ASSERT_TRUE(pump_until([&] {
        return std::holds_alternative<app::GoogleFormDone>(app().screen);
    })) << player().status_text;
    const FieldList expected = {
        {"entry.1001", "Sari"},
        {"entry.1003", "__other_option__"},
        {"entry.1003.other_option_response", "Ibu Kota Nusantara"},
        {"entry.1005", "__other_option__"},
        {"entry.1005", "Inggris"},
        {"entry.1005.other_option_response", "Bahasa Bali"},
        {"entry.2001", "Tidak setuju"},
        {"entry.1008", "Medan"},
        {"entry.1009", "5"},
        {"fvv", "1"},
        {"pageHistory", "0,1,2"},
        {"submissionTimestamp", "-1"},
        {"fbzx", "-5318008421337"},
    };
    ASSERT_EQ(demo_.responses().size(), 1u);
    EXPECT_EQ(demo_.responses()[0], expected);
}

TEST_F(GoogleFormFlowTest, ServerDownQueuesTheFieldsAndTheResendDeliversThem) {
    // Answers from an earlier run of the client.
    ASSERT_NO_FATAL_FAILURE(seed_draft(complete_answers("Sari")));
    ASSERT_TRUE(open_form());
    const int port = demo_.port();
    demo_.stop();

    click("Bagian Berikutnya \u27a1");
    click("Bagian Berikutnya \u27a1");
    submit();
    ASSERT_TRUE(pump_until([&] { return !app().busy_message && !player().submitting; }));
    const std::string status = player().status_text;
    EXPECT_TRUE(status.starts_with("Gagal mengirim Google Form: ")) << status;
    EXPECT_TRUE(status.ends_with(" \u2014 Jawaban juga disimpan di antrean kirim ulang otomatis."));
    EXPECT_EQ(app().pending_submissions, 1u);
    // Still on the form with its answers; the queue holds them, so the draft is gone.
    EXPECT_EQ(player().answers.at("entry.1001"), "Sari");
    EXPECT_FALSE(storage::load_draft(draft_key()));
    ui_.frame(app());
    click("Kirim Jawaban");
    ui_.frame(app());
    EXPECT_TRUE(ui_.shows("Ya, Kirim"));

    const auto queue = retry::load_queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].attempts, 1u);
    EXPECT_EQ(queue[0].last_error +
                  " \u2014 Jawaban juga disimpan di antrean kirim ulang otomatis.",
              status);
    const auto& payload = std::get<retry::RetryPayload::GoogleForm>(queue[0].payload.value);
    EXPECT_EQ(payload.title, "Survei Demo Tavrosel");

    // The server is back: the resend posts the stored list unchanged.
    DemoForm back(port);
    ASSERT_EQ(back.port(), port);
    std::promise<Status> sent;
    asio::co_spawn(
        runtime_->context(),
        [&]() -> asio::awaitable<void> {
            sent.set_value(co_await gform::post_google_form_payload(api_->http(), payload));
        },
        asio::detached);
    auto future = sent.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Status result = future.get();
    EXPECT_TRUE(result.ok()) << result.message();
    ASSERT_EQ(back.responses().size(), 1u);
    EXPECT_EQ(back.responses()[0], payload.fields);
}

} // namespace
} // namespace tavrosel::testing

namespace tavrosel::testing {
namespace {

// The next sitting opens in the frame right after the last one drew this form (a fast load), while
// a field still has the keyboard: what was typed stays with the sitting it was typed in.
TEST_F(GoogleFormFlowTest, AFieldStillBeingTypedIntoWritesNothingIntoTheNextSitting) {
    ASSERT_TRUE(open_form());
    type_into(0, "Wati");
    ASSERT_EQ(player().answers.at("entry.1001"), "Wati");
    gform::GoogleFormPlayerState next = player();
    next.answers = complete_answers("Sari");
    next.sitting = ++app().form_sittings;
    app().screen = app::GoogleFormExam{std::move(next)};
    ui_.frame(app());
    ui_.frame(app());
    EXPECT_EQ(player().answers.at("entry.1001"), "Sari");
}

TEST_F(GoogleFormFlowTest, FormsWithOneTitleKeepTheirOwnDrafts) {
    ASSERT_NO_FATAL_FAILURE(seed_draft(complete_answers("Sari")));
    // Another form named alike opens empty, and its answers go to a draft of its own.
    ASSERT_TRUE(open_form(TWIN_PATH));
    // The title is the same and the response address is not, so the separate draft below can come
    // from the address alone.
    EXPECT_EQ(player().model.title, TITLE);
    EXPECT_EQ(player().model.action_url, demo_.origin() + TWIN_RESPONSE_PATH);
    EXPECT_TRUE(player().answers.empty());
    type_into(0, "Wati");
    // The draft is on disk as soon as the typing is done; nothing has to be closed or sent first.
    ASSERT_TRUE(storage::load_draft(draft_key(TWIN_RESPONSE_PATH)));

    ASSERT_TRUE(open_form());
    EXPECT_EQ(player().answers.at("entry.1001"), "Sari");
    submit_from_the_last_section();
    ASSERT_TRUE(
        pump_until([&] { return std::holds_alternative<app::GoogleFormDone>(app().screen); }));
    EXPECT_FALSE(storage::load_draft(draft_key()));
    // Sending one form removes its own draft and leaves the twin's untouched.
    const auto twin = storage::load_draft(draft_key(TWIN_RESPONSE_PATH));
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->answers.at("entry.1001"), "Wati");
}

TEST_F(GoogleFormFlowTest, QueuedAnswersLeaveNoDraftAndNewerOnesReplaceOnlyThisSittings) {
    // Another student answered this form at this PC earlier: it waits in the queue.
    retry::RetryPayload::GoogleForm earlier{
        demo_.origin() + RESPONSE_PATH, TITLE, {{"entry.1001", "Budi"}, {"fvv", "1"}}};
    ASSERT_TRUE(retry::enqueue_submission(retry::make_gform_retry_item(earlier, 1)).ok());

    ASSERT_NO_FATAL_FAILURE(seed_draft(complete_answers("Sari")));
    ASSERT_TRUE(open_form());
    const int port = demo_.port();
    demo_.stop();
    submit_from_the_last_section();
    ASSERT_TRUE(pump_until([&] { return !app().busy_message && !player().submitting; }));
    EXPECT_EQ(app().pending_submissions, 2u);
    // The queue has the answers: no draft is left to show the next student.
    EXPECT_FALSE(storage::load_draft(draft_key()));

    // Failing again, this sitting keeps one queued copy, the newest; the other student's stays.
    submit();
    ASSERT_TRUE(pump_until([&] { return !app().busy_message && !player().submitting; }));
    auto queue = retry::load_queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].id, "gform_1");
    const std::string newest = queue[1].id;
    EXPECT_EQ(player().queued_ids.back(), newest);

    // The server is back and the answers are accepted: the stale copy goes, the other stays.
    DemoForm back(port);
    ASSERT_EQ(back.port(), port);
    submit();
    ASSERT_TRUE(
        pump_until([&] { return std::holds_alternative<app::GoogleFormDone>(app().screen); }));
    queue = retry::load_queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].id, "gform_1");
    EXPECT_EQ(app().pending_submissions, 1u);
    ASSERT_EQ(back.responses().size(), 1u);
    EXPECT_EQ(back.responses()[0].front(),
              (std::pair<std::string, std::string>{"entry.1001", "Sari"}));
}

TEST_F(GoogleFormFlowTest, DraftThatCannotBeWrittenIsShownAndWrittenLater) {
    // A file where the drafts folder belongs: every draft write fails.
    const auto drafts = std::filesystem::path(storage::data_dir()) / "drafts";
    { std::ofstream(drafts.string()) << "bukan folder"; }
    ASSERT_TRUE(open_form());
    type_into(0, "Budi");
    ui_.frame(app());
    const std::string prefix = "\u26a0 Draf gagal disimpan di lokal (";
    // Searches the items of the last drawn frame and returns the full label, or an empty string
    // when no warning is shown. The reason between the brackets is not fixed, so the test compares
    // just the beginning and the end.
    auto warning = [&] {
        for (const auto& item : ui_.probe().items) {
            if (item.label.starts_with(prefix)) {
                return item.label;
            }
        }
        return std::string();
    };
    EXPECT_TRUE(warning().ends_with("); dicoba lagi otomatis.")) << warning();

    // With the file out of the way the folder can be created, so the next attempt can succeed.
    std::filesystem::remove(drafts);
    // Moves the test clock by a whole retry interval instead of waiting; the retry then happens in
    // the next frame without another edit.
    fixture_->clock.advance(storage::DRAFT_RETRY_INTERVAL);
    ui_.frame(app());
    const auto draft = storage::load_draft(draft_key());
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->answers.at("entry.1001"), "Budi");
    // The frame that wrote the draft may already have drawn the warning, so its absence is checked
    // one frame later.
    ui_.frame(app());
    EXPECT_EQ(warning(), "");
}

} // namespace
} // namespace tavrosel::testing

namespace tavrosel::testing {
namespace {

// A screen too short for a section: the column scrolls.
class GoogleFormScrollTest : public GoogleFormFlowTest {
protected:
    GoogleFormScrollTest() : GoogleFormFlowTest(ImVec2(1120, 560)) {}

    // The scroll of the form's column drawn in the last frame.
    static float column_scroll() {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window->Active && std::string_view(window->Name).find("google_form_column") !=
                                      std::string_view::npos) {
                return window->Scroll.y;
            }
        }
        ADD_FAILURE() << "no form column drawn";
        return -1;
    }
    // The wheel turned down over the column, as far as it goes.
    void scroll_to_bottom() {
        ui_.hover([&] { ui_.frame(app()); }, 560, 300);
        for (int i = 0; i < 4; ++i) {
            ImGui::GetIO().MouseWheel = -20;
            ui_.frame(app());
        }
        ui_.frame(app());
    }
    // From the bottom of the section, where its buttons are: the harness's own scrolling may stop
    // with a button under the toast. Pressed again when the section did not change: the second
    // section's picture may fail to load between the frames of a click (this fixture serves none),
    // and its link text is shorter than its placeholder.
    void press_at_bottom(std::string_view label) {
        const std::uint32_t section = player().current_section;
        for (int attempt = 0; attempt < 3 && player().current_section == section; ++attempt) {
            scroll_to_bottom();
            click(label);
        }
        ASSERT_NE(player().current_section, section) << label;
    }
    // Items drawn with `label` that lie inside the visible part of the screen.
    [[nodiscard]] std::vector<const ui::ProbeItem*> visible(std::string_view label) const {
        std::vector<const ui::ProbeItem*> out;
        for (const auto& item : ui_.probe().items) {
            if (item.label == label && item.rect.y0 >= 0 && item.rect.y1 <= 560) {
                out.push_back(&item);
            }
        }
        return out;
    }
};

TEST_F(GoogleFormScrollTest, EverySectionAndSittingOpensAtItsTop) {
    ASSERT_TRUE(open_form());
    ui_.frame(app());
    EXPECT_EQ(column_scroll(), 0);
    // From the bottom of each section to the next one, and back.
    const char* steps[] = {"Bagian Berikutnya \u27a1", "Bagian Berikutnya \u27a1",
                           "\u2b05 Bagian Sebelumnya"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        scroll_to_bottom();
        ASSERT_GT(column_scroll(), 100);
        // The buttons of the row are equally tall, on one line.
        const ui::ProbeItem* previous = ui_.find("\u2b05 Bagian Sebelumnya");
        const ui::ProbeItem* following = ui_.find("Bagian Berikutnya \u27a1");
        if (previous != nullptr && following != nullptr) {
            EXPECT_NEAR(previous->rect.height(), following->rect.height(), 1.0f);
            EXPECT_NEAR(previous->rect.y0, following->rect.y0, 1.0f);
        }
        ASSERT_NO_FATAL_FAILURE(press_at_bottom(step));
        // The first frame of the new section is already at its top.
        ui_.frame(app());
        EXPECT_EQ(column_scroll(), 0);
        EXPECT_EQ(visible(TITLE).size(), 1u);
    }
    // Home and the form again: a new sitting, at its top.
    scroll_to_bottom();
    ASSERT_GT(column_scroll(), 100);
    ASSERT_TRUE(open_form());
    ui_.frame(app());
    EXPECT_EQ(column_scroll(), 0);
    EXPECT_TRUE(ui_.shows("Bagian 1/3: Survei Demo Tavrosel"));
}

// "Kota asal" (third section) is left empty and the form is sent from the bottom of that
// section: the refusal shows by the button too, the card is marked and the column scrolls to it.
// Answering it takes the mark away.
TEST_F(GoogleFormScrollTest, RefusalShowsByTheButtonAndScrollsToTheMarkedItem) {
    gform::GoogleFormAnswers answers = complete_answers("Sari");
    answers.erase("entry.1008");
    ASSERT_NO_FATAL_FAILURE(seed_draft(answers));
    ASSERT_TRUE(open_form());
    ASSERT_NO_FATAL_FAILURE(press_at_bottom("Bagian Berikutnya \u27a1"));
    ASSERT_NO_FATAL_FAILURE(press_at_bottom("Bagian Berikutnya \u27a1"));
    scroll_to_bottom();
    const float bottom = column_scroll();
    ASSERT_GT(bottom, 100);
    submit();
    const std::string refusal = "Pertanyaan wajib belum diisi: Kota asal";
    ASSERT_EQ(player().status_text, refusal);
    ui_.frame(app());
    ui_.frame(app());
    // In the header and above the button.
    size_t shown = 0;
    for (const auto& item : ui_.probe().items) {
        shown += item.label == refusal ? 1 : 0;
    }
    EXPECT_EQ(shown, 2u);
    const auto marks = visible("Pertanyaan ini wajib diisi.");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_LT(column_scroll(), bottom);
    const ui::ProbeItem* title = ui_.find("Kota asal");
    ASSERT_NE(title, nullptr);
    // Under its field, in its card.
    EXPECT_GT(marks[0]->rect.y0, title->rect.y1 + 20);
    EXPECT_LT(marks[0]->rect.y0, title->rect.y1 + 90);
    EXPECT_EQ(visible("Kota asal").size(), 1u);

    type_into(0, "Bandung");
    ui_.frame(app());
    EXPECT_FALSE(ui_.shows("Pertanyaan ini wajib diisi."));
    EXPECT_TRUE(player().marked_items.empty());
}

// The missing answer is in the first section: the student sending from the last one sees the
// refusal where "Kirim Jawaban" is, which stays under the pointer; the first section shows the
// item marked.
TEST_F(GoogleFormScrollTest, RefusalOfAnotherSectionKeepsTheButtonAndMarksTheItemThere) {
    gform::GoogleFormAnswers answers = complete_answers("Sari");
    answers.erase("entry.1001");
    ASSERT_NO_FATAL_FAILURE(seed_draft(answers));
    ASSERT_TRUE(open_form());
    ASSERT_NO_FATAL_FAILURE(press_at_bottom("Bagian Berikutnya \u27a1"));
    ASSERT_NO_FATAL_FAILURE(press_at_bottom("Bagian Berikutnya \u27a1"));
    scroll_to_bottom();
    const ui::ProbeItem* button = ui_.find("Kirim Jawaban");
    ASSERT_NE(button, nullptr);
    const float button_y = button->rect.y0;
    submit();
    ASSERT_TRUE(player().status_text.starts_with("Pertanyaan wajib belum diisi: "))
        << player().status_text;
    ui_.frame(app());
    ui_.frame(app());
    button = ui_.find("Kirim Jawaban");
    ASSERT_NE(button, nullptr);
    EXPECT_NEAR(button->rect.y0, button_y, 1);
    const auto by_button = visible(player().status_text);
    ASSERT_EQ(by_button.size(), 1u);
    EXPECT_GT(by_button[0]->rect.y1, button_y - 60);
    EXPECT_LT(by_button[0]->rect.y1, button_y);

    ASSERT_NO_FATAL_FAILURE(press_at_bottom("\u2b05 Bagian Sebelumnya"));
    ASSERT_NO_FATAL_FAILURE(press_at_bottom("\u2b05 Bagian Sebelumnya"));
    ASSERT_EQ(player().current_section, 0u);
    ui_.frame(app());
    EXPECT_EQ(column_scroll(), 0);
    EXPECT_EQ(visible("Pertanyaan ini wajib diisi.").size(), 1u);
}

} // namespace
} // namespace tavrosel::testing
