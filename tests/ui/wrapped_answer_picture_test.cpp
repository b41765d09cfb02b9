// The essay and paragraph answers as drawn: the real screens rendered on the CPU, with the text of
// a long answer inside its field on several lines. With TAVROSEL_SHOTS_DIR set the pictures are
// also written there as binary PPM files, for a person to look at.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "cbt/cbt_player_screen.h"
#include "gform/google_form_player.h"
#include "gform/google_form_player_screen.h"
#include "testing/scoped_env.h"
#include "ui/fonts.h"
#include "ui/soft_renderer.h"
#include "ui/style.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

constexpr int W = 1120;
constexpr int H = 720;

const char* const ANSWER =
    "Langkah pertama, kumpulkan semua suku yang memuat variabel di ruas kiri dan semua konstanta "
    "di ruas kanan dengan memindahkan suku dan mengubah tandanya. Langkah kedua, sederhanakan "
    "kedua ruas. Langkah ketiga, bagi kedua ruas dengan koefisien variabel, sehingga variabel "
    "berdiri sendiri dan nilainya dapat dibaca langsung dari ruas kanan persamaan.\n"
    "Contoh: 3x + 5 = 20, maka 3x = 15, sehingga x = 5. Periksa dengan mensubstitusikan x = 5 ke "
    "persamaan awal: 3(5) + 5 = 20, benar.";

struct Picture {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t{W} * H, 0);
    // Rows inside `r` where some pixel is much darker than the field's white: the text's lines.
    [[nodiscard]] int text_bands(const ui::ProbeRect& r) const {
        int bands = 0;
        bool in_band = false;
        for (int y = static_cast<int>(r.y0) + 2; y < static_cast<int>(r.y1) - 2; ++y) {
            bool dark = false;
            for (int x = static_cast<int>(r.x0) + 4; x < static_cast<int>(r.x1) - 4; ++x) {
                const std::uint32_t p = pixels[static_cast<size_t>(y) * W + static_cast<size_t>(x)];
                dark = dark || ((p >> 8) & 0xff) < 120;
            }
            bands += dark && !in_band ? 1 : 0;
            in_band = dark;
        }
        return bands;
    }
    void save(const char* name) const {
        const char* dir = std::getenv("TAVROSEL_SHOTS_DIR");
        if (dir == nullptr) {
            return;
        }
        std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
        out << "P6\n" << W << " " << H << "\n255\n";
        for (const std::uint32_t p : pixels) {
            const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                                 static_cast<char>(p)};
            out.write(rgb, 3);
        }
        EXPECT_TRUE(out.good()) << name;
    }
};

struct WrappedAnswerPictureTest : ::testing::Test {
    TempDir data;
    ScopedEnv env;
    UiHarness ui{ImVec2(W, H)};
    ui::SoftRenderer renderer{ui::SoftRendererOptions{ImVec4(0.953f, 0.961f, 0.976f, 1)}};
    void SetUp() override {
        env.set("LOCALAPPDATA", data.str());
        ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
        ui::apply_visual_style();
        ui::SoftRenderer::install(ImGui::GetIO());
        ASSERT_TRUE(renderer.set_font_atlas(*ImGui::GetIO().Fonts));
    }
    Picture render(const std::function<void()>& draw) {
        (void)ui.rendered_frame(draw);
        (void)ui.rendered_frame(draw);
        Picture p;
        (void)renderer.render(*ImGui::GetDrawData(), platform::Canvas{p.pixels.data(), W, H, W});
        return p;
    }
};

TEST_F(WrappedAnswerPictureTest, CbtEssayAnswerWrapsInsideItsField) {
    api::CbtExamPayload p;
    p.success = true;
    p.bank.title = "Ujian Demo Matematika";
    p.token = "UTS-MTK-10";
    p.nama = "Adi Nugroho";
    p.kelas = "X TKJ 1";
    p.nisn = "0091200101";
    p.remaining_seconds = 3600;
    api::CbtQuestion q;
    q.id = 106;
    q.number = 6;
    q.question_type = "esai";
    q.question_text = "Jelaskan langkah menyelesaikan persamaan linear satu variabel.";
    p.questions = {q};
    auto s = cbt::CbtSession::open(p, cbt::Instant{} + std::chrono::hours(1), 1700000000);
    s.type_text(s.payload().questions[0], ANSWER);
    const Picture pic = render([&] { (void)cbt::draw_cbt_player(s, 0); });
    const ui::ProbeItem* field = ui.find("Tulis jawaban uraian Anda...", ui::WidgetKind::TextField);
    ASSERT_NE(field, nullptr);
    EXPECT_GE(pic.text_bands(field->rect), 4);
    EXPECT_EQ(field->detail, ANSWER);
    pic.save("cbt-essay-wrapped.ppm");
}

TEST_F(WrappedAnswerPictureTest, GoogleFormParagraphWrapsInsideItsField) {
    gform::GoogleFormModel m;
    m.title = "Refleksi Pembelajaran";
    m.description = "Tulis jawabanmu dengan kalimat sendiri.";
    m.sections = {{"", "", 0}};
    gform::GoogleFormItem item;
    item.entry_name = "entry.1001";
    item.title = "Jelaskan langkah menyelesaikan persamaan linear satu variabel.";
    item.kind = gform::Paragraph{};
    item.required = true;
    m.items = {item};
    gform::GoogleFormAnswers answers{{"entry.1001", ANSWER}};
    const auto state = gform::open_google_form_player(m, answers);
    const Picture pic = render([&] { (void)gform::draw_google_form_player(state); });
    const ui::ProbeItem* field = ui.find("Jawaban Anda...", ui::WidgetKind::TextField);
    ASSERT_NE(field, nullptr);
    EXPECT_GE(pic.text_bands(field->rect), 4);
    pic.save("gform-paragraph-wrapped.ppm");
}

} // namespace
} // namespace tavrosel::testing
