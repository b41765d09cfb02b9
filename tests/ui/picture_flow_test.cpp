// Pictures in an opened exam, end to end: the real frame on the headless harness against the demo
// server's routes on a loopback port. The exam opens at once; each picture shows a placeholder
// while its download is held, then the picture; an address that fails keeps its link text.

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/cbt_records.h"
#include "app/cbt_flow.h"
#include "app/gform_flow.h"
#include "demo_server.h"
#include "testing/scoped_env.h"
#include "ui/texture_maker.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;

// Textures as ids only: the harness never renders.
class CountingTextures final : public ui::TextureMaker {
public:
    int created = 0;
    int released = 0;
    ImTextureID create(const ui::Picture& picture) override {
        EXPECT_EQ(picture.rgba.size(),
                  static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
        return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(++created));
    }
    void release(ImTextureID) override { ++released; }
};

// A question with a picture, its choice B with one, a question whose picture is missing and one
// whose picture is far too large.
constexpr const char* EXAM = R"({"success": true, "bank": {"id": 11, "title": "Gambar"},
  "token": "GAMBAR-1", "nama": "Adi", "kelas": "X", "nisn": "1", "remaining_seconds": 600,
  "questions": [
    {"id": 1, "number": 1, "question_type": "pg", "question_text": "Perhatikan segitiga.",
     "image_url": "/media/segitiga.png",
     "options": {"choices": [{"key": "A", "text": "3"},
                             {"key": "B", "text": "15", "image_url": "/media/susunan-15.png"}]}},
    {"id": 2, "number": 2, "question_type": "pg", "question_text": "Tanpa gambar.",
     "image_url": "/gambar/hilang.png",
     "options": {"choices": [{"key": "A", "text": "ya"}]}},
    {"id": 3, "number": 3, "question_type": "pg", "question_text": "Foto kamera.",
     "image_url": "/gambar/besar.bmp",
     "options": {"choices": [{"key": "A", "text": "ya"}]}}]})";

// The headers of a 24-bit BMP of 5000 × 4000 pixels, without its rows: the size alone refuses it.
std::string huge_bmp_header() {
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    return "BM" + le32(54) + le32(0) + le32(54) + le32(40) + le32(5000) + le32(4000) +
           std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(0) + le32(2835) + le32(2835) +
           le32(0) + le32(0);
}

struct PictureFlowTest : ::testing::Test {
    TempDir data;
    ScopedEnv env;
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    demo::DemoState state;
    httplib::Server server;
    std::thread thread;
    std::unique_ptr<AppFixture> fx;
    CountingTextures textures;
    UiHarness ui{ImVec2(1280, 1000)};

    void SetUp() override {
        env.set("LOCALAPPDATA", data.str());
        env.set("ProgramData", data.file("machine"));
        demo::register_fault_routes(server, state);
        demo::register_cbt_routes(server, state);
        demo::register_gform_routes(server, state);
        server.Get("/gambar/besar.bmp", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(huge_bmp_header(), "image/bmp");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        state.origin = "http://127.0.0.1:" + std::to_string(port);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
        fx = std::make_unique<AppFixture>(runtime.get(), /*windowed=*/true);
        app().api_client = std::make_shared<const api::ApiClient>(
            std::move(api::ApiClient::create(runtime->context(), state.origin)).value());
        app().attach_textures(&textures);
        // Every picture download waits until the test lifts the fault, then gets its answer.
        demo::add_fault(state, {"/media/", demo::Fault::DelayHeaders, 60s});
    }
    void TearDown() override {
        fx.reset();
        demo::release_faults(state);
        server.stop();
        thread.join();
    }
    app::ExamApp& app() { return *fx->app; }
    void frame() { ui.frame(app()); }
    template <typename Pred> bool pump_until(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            frame();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    [[nodiscard]] const ui::ProbeItem* picture(std::string_view url) const {
        return ui.find(url, ui::WidgetKind::Picture);
    }
    [[nodiscard]] bool shows_picture(std::string_view url) const {
        const ui::ProbeItem* p = picture(url);
        return p != nullptr && p->detail == "picture";
    }
};

TEST_F(PictureFlowTest, ACbtQuestionShowsAPlaceholderThenItsPicturesAndAFailedOneItsLink) {
    app::CbtExamLoadFinished loaded;
    loaded.result = api::parse_cbt_exam_payload(EXAM);
    ASSERT_TRUE(loaded.result.ok()) << loaded.result.message();
    loaded.server = app().api_client;
    app::apply_task_event(app(), app::TaskEvent{std::move(loaded)});

    // The exam is open while its pictures are still on their way.
    frame();
    frame();
    auto* exam = std::get_if<app::CbtExam>(&app().screen);
    ASSERT_TRUE(exam != nullptr && exam->session);
    EXPECT_TRUE(ui.shows("Perhatikan segitiga."));
    const ui::ProbeItem* waiting = picture("/media/segitiga.png");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->detail, "placeholder");
    EXPECT_TRUE(ui.shows("Memuat gambar..."));
    EXPECT_FALSE(ui.shows("Lampiran gambar: /media/segitiga.png"));

    demo::clear_faults(state);
    ASSERT_TRUE(pump_until([&] {
        return shows_picture("/media/segitiga.png") && shows_picture("/media/susunan-15.png");
    }));
    // Drawn at their own size (480 × 300 and 260 × 160, zoom 1), narrower than the card.
    const ui::ProbeItem* triangle = picture("/media/segitiga.png");
    EXPECT_NEAR(triangle->rect.width(), 480, 0.5);
    EXPECT_NEAR(triangle->rect.height(), 300, 0.5);
    const ui::ProbeItem* choice = picture("/media/susunan-15.png");
    EXPECT_NEAR(choice->rect.width(), 260, 0.5);
    // The choice's picture stands under its row, the question's above the question text.
    EXPECT_GT(choice->rect.y0, ui.find("15", ui::WidgetKind::OptionRow)->rect.y0);
    EXPECT_LT(triangle->rect.y1, ui.find("Perhatikan segitiga.")->rect.y0);

    exam->session->select_question(1);
    ASSERT_TRUE(pump_until([&] { return ui.shows("Lampiran gambar: /gambar/hilang.png"); }));
    EXPECT_EQ(picture("/gambar/hilang.png"), nullptr);

    exam->session->select_question(2);
    ASSERT_TRUE(pump_until(
        [&] { return ui.shows("Gambar terlalu besar untuk ditampilkan (5000 × 4000 piksel)."); }));
    EXPECT_FALSE(ui.shows("Lampiran gambar: /gambar/besar.bmp"));
    EXPECT_EQ(textures.created, 2);

    app().return_home();
    EXPECT_EQ(textures.released, 2);
}

TEST_F(PictureFlowTest, AGoogleFormImageItemHoldsItsFinalHeightWhileItLoads) {
    app::open_google_form(app(), state.origin + "/docs.google.com/forms/d/e/demo-form/viewform");
    ASSERT_TRUE(pump_until([&] { return ui.shows("Bagian Berikutnya \u27a1"); }));
    ASSERT_TRUE(ui.click(app(), "Bagian Berikutnya \u27a1")); // the image ends the second section
    frame();
    ASSERT_TRUE(ui.shows("Perhatikan gambar berikut"));
    const std::string url = state.origin + demo::TRIANGLE_PICTURE_PATH;
    const ui::ProbeItem* waiting = picture(url);
    ASSERT_NE(waiting, nullptr);
    ASSERT_EQ(waiting->detail, "placeholder");
    // The form lays the 480 × 300 picture out at 320 × 200: the placeholder already has that size.
    EXPECT_NEAR(waiting->rect.width(), 320, 0.5);
    EXPECT_NEAR(waiting->rect.height(), 200, 0.5);
    const float placeholder_bottom = waiting->rect.y1;

    demo::clear_faults(state);
    ASSERT_TRUE(pump_until([&] { return shows_picture(url); }));
    EXPECT_NEAR(picture(url)->rect.width(), 320, 0.5);
    EXPECT_NEAR(picture(url)->rect.y1, placeholder_bottom, 0.5); // nothing below it moved
    EXPECT_EQ(textures.created, 1);
}

} // namespace
} // namespace tavrosel::testing
