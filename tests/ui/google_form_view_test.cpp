// The Google Form player's column on the headless harness, the screen alone: what the student
// looks at stays in place when a picture above the view arrives.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "gform/google_form_player_screen.h"
#include "ui/picture_shelf.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

constexpr const char* PICTURE_URL = "https://lh3.googleusercontent.com/tanpa-ukuran";

// Eight short questions, an image item of no named size between the second and the third; the
// first one a paragraph when `paragraph_first`.
gform::GoogleFormModel long_form(bool paragraph_first) {
    gform::GoogleFormModel m;
    m.title = "Ulangan Harian";
    m.action_url = "https://docs.google.com/forms/d/e/uh/formResponse";
    m.sections = {{"Ulangan Harian", "", 0}};
    for (int i = 1; i <= 8; ++i) {
        gform::GoogleFormItem item;
        item.entry_name = "entry." + std::to_string(i);
        item.title = "Soal " + std::to_string(i);
        item.kind = gform::ShortAnswer{};
        if (i == 1 && paragraph_first) {
            item.kind = gform::Paragraph{};
        }
        m.items.push_back(std::move(item));
    }
    m.pictures.push_back({"Gambar percobaan", "", {PICTURE_URL, 0, 0}, 0, 2});
    return m;
}

struct GoogleFormViewTest : ::testing::TestWithParam<bool> {
    UiHarness ui{ImVec2(1120, 480)};
    ui::PictureShelf shelf;
    gform::GoogleFormPlayerState state =
        gform::open_google_form_player(long_form(GetParam()), std::nullopt);

    void frame() {
        ui::set_picture_shelf(&shelf);
        gform::GoogleFormPlayerActions actions;
        ui.frame([&] { actions = gform::draw_google_form_player(state); });
        ui::set_picture_shelf(nullptr);
        (void)gform::apply_player_actions(state, actions);
    }
    [[nodiscard]] float title_y(const char* title) const {
        const ui::ProbeItem* item = ui.find(title);
        return item != nullptr ? item->rect.y0 : -1;
    }
};

// With short answers above, the very frame the picture arrives in shows "Soal 5" in place; a
// paragraph field above (a window of its own) leaves that to the next frame.
TEST_P(GoogleFormViewTest, APictureArrivingAboveTheViewLeavesTheItemInViewInPlace) {
    const bool paragraph_above = GetParam();
    shelf.entries[PICTURE_URL] = {};
    frame();
    const ui::ProbeItem* waiting = ui.find(PICTURE_URL, ui::WidgetKind::Picture);
    ASSERT_NE(waiting, nullptr);
    ASSERT_EQ(waiting->detail, "placeholder");
    const float placeholder_height = waiting->rect.height();

    // The student has scrolled past the picture to "Soal 5".
    ui.hover([&] { frame(); }, 560, 300);
    const float start = title_y("Soal 5");
    for (int i = 0; i < 40 && title_y("Soal 5") > 120; ++i) {
        ImGui::GetIO().MouseWheel = -1;
        frame();
    }
    const float looked_at = title_y("Soal 5");
    ASSERT_LT(looked_at, start);
    ASSERT_LT(ui.find(PICTURE_URL, ui::WidgetKind::Picture)->rect.y1, 0); // above the view

    // It arrives, 600 × 400: far taller than its placeholder.
    ui::PictureEntry& entry = shelf.entries[PICTURE_URL];
    entry.state = ui::PictureState::Ready;
    entry.size = ui::PictureSize{600, 400};
    entry.texture = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7));
    frame();
    if (paragraph_above) {
        EXPECT_GT(title_y("Soal 5"), looked_at + 100); // the frame that finds the move
        frame();
    }
    const ui::ProbeItem* shown = ui.find(PICTURE_URL, ui::WidgetKind::Picture);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->detail, "picture");
    ASSERT_GT(shown->rect.height(), placeholder_height + 100);
    EXPECT_NEAR(title_y("Soal 5"), looked_at, 1);

    // Scrolled to the top, the picture is there in full above the items after it.
    ui.hover([&] { frame(); }, 560, 300);
    for (int i = 0; i < 4; ++i) {
        ImGui::GetIO().MouseWheel = 20;
        frame();
    }
    EXPECT_GT(title_y("Soal 3"), ui.find(PICTURE_URL, ui::WidgetKind::Picture)->rect.y1);
}

// A drop-down item has the shared drop-down look: the idle border at rest, a list that casts the
// pop-up shadow, and the picked option stored and shown.
TEST(GoogleFormDropdownTest, LooksLikeTheOtherDropDownsAndStoresThePick) {
    gform::GoogleFormModel m;
    m.title = "Angket";
    m.action_url = "https://docs.google.com/forms/d/e/angket/formResponse";
    m.sections = {{"Angket", "", 0}};
    gform::GoogleFormItem item;
    item.entry_name = "entry.7";
    item.title = "Jurusan";
    item.kind = gform::Dropdown{};
    item.options = {"TKJ", "RPL", "Multimedia"};
    m.items.push_back(item);
    gform::GoogleFormPlayerState state = gform::open_google_form_player(m, std::nullopt);
    UiHarness ui{ImVec2(1120, 600)};
    const auto frame = [&] {
        gform::GoogleFormPlayerActions actions;
        ui.frame([&] { actions = gform::draw_google_form_player(state); });
        (void)gform::apply_player_actions(state, actions);
    };
    frame();
    const ui::ProbeItem* box = ui.find("-- Pilih --");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->detail, "dropdown");
    EXPECT_EQ(box->colour, ui::palette::IDLE_BORDER);

    ASSERT_TRUE(ui.click(frame, "-- Pilih --"));
    frame();
    ASSERT_NE(ui.find("RPL"), nullptr);
    bool shadowed = false;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        const std::string name = w->Name;
        shadowed = shadowed || (name.rfind("##shadow_##Combo", 0) == 0 && w->Active);
    }
    EXPECT_TRUE(shadowed) << "the open list casts no shadow";

    ASSERT_TRUE(ui.click(frame, "RPL"));
    EXPECT_EQ(gform::stored_text(state.answers, "entry.7"), "RPL");
    frame();
    ASSERT_NE(ui.find("RPL"), nullptr);
    EXPECT_EQ(ui.find("RPL")->detail, "dropdown");
}

INSTANTIATE_TEST_SUITE_P(ShortAnswersOrAParagraphAbove, GoogleFormViewTest, ::testing::Bool());

} // namespace
} // namespace tavrosel::testing
