/*
 * Draws small scenes of widgets headlessly and checks the rectangles, colours, border widths and
 * status signs that the probe recorded for them. Most tests assign `draw`, run a frame and look
 * the items up by label; tests of interaction then move the pointer or press, draw again and look
 * the item up anew, because the probe holds what the latest frame drew. Sizes are in pixels at
 * zoom 1, which the fixture sets before each of its tests. The dialog shadow test works on the
 * rendered draw data instead, since stacking order and vertex colours show only there.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "common/text.h"
#include "ui/controls.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

// `draw` runs again on every frame and mostly captures a test's locals by reference, so no frame
// may be drawn once the test body has returned.
struct WidgetsTest : ::testing::Test {
    UiHarness ui;
    std::function<void()> draw;
    // `ui` is already constructed here, so its ImGui context exists. Building at zoom 1 makes the
    // expected pixel sizes equal to the nominal ones, such as 34 for a button's height.
    void SetUp() override {
        ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
        ui::apply_visual_style();
    }
    void frame() { ui.frame(draw); }
    // One click draws four frames, so a counter raised inside `draw` has four chances to rise and
    // must still end at 1.
    bool click(std::string_view label) {
        return ui.click([this] { frame(); }, label);
    }
};

TEST_F(WidgetsTest, EveryGlyphOfTheScreensIsBakedInEveryFont) {
    // Signs of the screens' texts, and Indonesian text with Latin-1 letters from names.
    const std::string samples = "\u2190\u2192\u21bb\u2302\u238b\u23f1\u2715\u2713\u26a0\u2022\u2026"
                                "\u2014\u2212\u00d7\u25cb\u25cf\u2610\u2690\u2691\u27a1\u2b05"
                                "Pembaruan tersedia: Jawaban • Müller Ñoño café";
    // Every size baked (not drawn by a stand-in): the glyphs are checked in the baked fonts.
    ui::want_every_size();
    // Comes after want_every_size(), so that this build covers all the sizes; the assertion below
    // stops the test if any is still to come.
    ui::build_fonts(*ImGui::GetIO().Fonts, ui::zoom());
    ASSERT_FALSE(ui::fonts_pending());
    for (float points : ui::PROPORTIONAL_SIZES) {
        for (char32_t cp : text::to_utf32(samples)) {
            SCOPED_TRACE(::testing::Message()
                         << points << " U+" << std::hex << static_cast<int>(cp));
            ImFont* f = ui::font(points);
            ASSERT_NE(f, nullptr);
            // The NoFallback lookup returns null for a missing glyph. The plain lookup would
            // return the font's substitute glyph and hide the gap.
            EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr);
        }
    }
    for (float points : ui::MONO_SIZES) {
        ImFont* f = ui::font(points, ui::Face::Mono);
        for (char32_t cp : text::to_utf32("\u23f1 01:59:07 SOAL NO. 12")) {
            EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr);
        }
    }
    EXPECT_FLOAT_EQ(ui::font(12.0f)->FontSize, 12.0f);
    // Both faces exist at 12 points. Equal pointers would mean that the mono request was answered
    // with the proportional font.
    EXPECT_NE(ui::font(12.0f, ui::Face::Mono), ui::font(12.0f));
}

TEST_F(WidgetsTest, FontsAreBakedAtSizeTimesZoom) {
    ui::build_fonts(*ImGui::GetIO().Fonts, 1.25f);
    // 12 points at zoom 1.25 give 15 pixels, and px(34) gives 42.5.
    EXPECT_FLOAT_EQ(ui::font(12.0f)->FontSize, 15.0f);
    EXPECT_FLOAT_EQ(ui::px(34), 42.5f);
    // A later build replaces the zoom and does not multiply it: 21 points give 21 pixels again,
    // not 26.25.
    ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
    EXPECT_FLOAT_EQ(ui::font(21.0f)->FontSize, 21.0f);
}

TEST(RoundIconButtonTest, HoverFillLowersRedGreenByFourteenAndBlueByTen) {
    // Per channel: ff - 0e = f1, eb - 0e = dd, and for blue ee - 0a = e4.
    EXPECT_EQ(ui::round_hover_fill(ui::rgb(0xffebee)), ui::rgb(0xf1dde4));
    EXPECT_EQ(ui::round_hover_fill(ui::rgb(0xe3f2fd)), ui::rgb(0xd5e4f3));
    // Each channel is smaller than what is taken from it, so it stops at 0 and does not wrap
    // round. The 40 passed with the input colour does not carry over to the result either.
    EXPECT_EQ(ui::round_hover_fill(ui::rgb(0x0a0508, 40)), ui::rgb(0x000000));
}

TEST_F(WidgetsTest, PlainLabelIsNavy) {
    draw = [] { ui::text("Label biasa"); };
    frame();
    ASSERT_NE(ui.find("Label biasa"), nullptr);
    EXPECT_EQ(ui.find("Label biasa")->colour, ui::rgb(0x0f1e36));
}

TEST_F(WidgetsTest, TextFieldBorderFollowsItsState) {
    std::string value;
    draw = [&] {
        ui::space(40);
        ui::text_field("f", &value, "isi di sini", {.width = 200});
    };
    frame();
    const ui::ProbeItem* f = ui.find("isi di sini");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->colour, ui::palette::IDLE_BORDER);
    // For a bordered control the probe's font_points holds the border width, not a text size: 1 at
    // rest, 1.2 when hovered or focused.
    EXPECT_FLOAT_EQ(f->font_points, 1.0f);
    // Copied out before more frames are drawn, because `f` points into the probe, which each frame
    // fills anew.
    const float x = f->rect.cx();
    const float y = f->rect.cy();
    ui.hover([this] { frame(); }, x, y);
    frame();
    f = ui.find("isi di sini");
    EXPECT_EQ(f->colour, ui::palette::NAVY);
    EXPECT_FLOAT_EQ(f->font_points, 1.2f);
    ui.mouse_down(true);
    frame();
    ui.mouse_down(false);
    // (900, 600) is far outside the 200 wide field, so the indigo border below can come only from
    // focus, not from hover.
    ui.hover([this] { frame(); }, 900, 600); // pointer away, focus stays
    f = ui.find("isi di sini");
    EXPECT_EQ(f->colour, ui::palette::INDIGO);
    EXPECT_FLOAT_EQ(f->font_points, 1.2f);
}

TEST_F(WidgetsTest, FilledButtonIsTextPlusPaddingAndClicks) {
    int clicks = 0;
    draw = [&] {
        ui::space(20);
        if (ui::filled_button("OK", ui::palette::BLUE, ui::palette::WHITE)) {
            ++clicks;
        }
    };
    frame();
    const ui::ProbeItem* b = ui.find("OK", ui::WidgetKind::FilledButton);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->rect.height(), 34.0f);
    // The 24 is the padding of both sides together, added to the label's width at 12.5 points.
    EXPECT_FLOAT_EQ(b->rect.width(), ui::measure_text("OK", 12.5f).x + 24.0f);
    ASSERT_TRUE(click("OK"));
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetsTest, PrimaryButtonTextMovesRightOnlyWithTheQrGlyph) {
    draw = [] {
        ui::primary_button(300, "TANPA", false);
        ui::primary_button(300, "DENGAN", true);
    };
    frame();
    // Each primary button leaves two probe items under one label, the button and its text, so the
    // lookups must name the kind.
    const ui::ProbeItem* plain = ui.find("TANPA", ui::WidgetKind::PrimaryButton);
    const ui::ProbeItem* plain_text = ui.find("TANPA", ui::WidgetKind::Text);
    const ui::ProbeItem* qr = ui.find("DENGAN", ui::WidgetKind::PrimaryButton);
    const ui::ProbeItem* qr_text = ui.find("DENGAN", ui::WidgetKind::Text);
    ASSERT_TRUE(plain && plain_text && qr && qr_text);
    EXPECT_FLOAT_EQ(plain->rect.height(), 52.0f);
    EXPECT_NEAR(plain_text->rect.cx(), plain->rect.cx(), 1.0f);
    // The glyph moves the text's centre 10 to the right of the button's centre; without it the two
    // centres coincide.
    EXPECT_NEAR(qr_text->rect.cx(), qr->rect.cx() + 10.0f, 1.0f);
    EXPECT_EQ(qr_text->colour, ui::palette::WHITE);
}

TEST_F(WidgetsTest, OptionRowCountsAClickOnItsMargin) {
    int clicks = 0;
    draw = [&] {
        if (ui::option_row("A", "Jakarta", false)) {
            ++clicks;
        }
    };
    frame();
    const ui::ProbeItem* row = ui.find("Jakarta", ui::WidgetKind::OptionRow);
    ASSERT_NE(row, nullptr);
    // click() aims at an item's centre, so this test places the pointer itself, 3 pixels inside
    // the top right corner.
    const float x = row->rect.x1 - 3; // right margin, far from the text
    const float y = row->rect.y0 + 3;
    ui.hover([this] { frame(); }, x, y);
    ui.mouse_down(true);
    // mouse_down() draws nothing, so the press and the release each need a frame of their own to
    // reach the row.
    frame();
    ui.mouse_down(false);
    frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetsTest, FeatureTileStatusSignsAndIconButtonHover) {
    draw = [] {
        ui::feature_tile(80, "Merah", ui::TileGlyph::Monitor, ui::TileStatus::Bad);
        ImGui::SameLine();
        ui::feature_tile(80, "Biru", ui::TileGlyph::Document, ui::TileStatus::Info);
        ui::icon_button("\u2190", "Kembali");
    };
    frame();
    const ui::ProbeItem* red = ui.probe().find("Merah", ui::WidgetKind::FeatureTile);
    const ui::ProbeItem* blue = ui.probe().find("Biru", ui::WidgetKind::FeatureTile);
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(red->detail, "\u2715");
    EXPECT_EQ(red->colour, ui::palette::RED);
    EXPECT_EQ(blue->detail, "i");
    EXPECT_EQ(blue->colour, ui::palette::BLUE);
    EXPECT_FLOAT_EQ(red->rect.height(), 68.0f);
    // The status sign sits at the tile's top right.
    const ui::ProbeItem* cross = ui.find("\u2715");
    ASSERT_NE(cross, nullptr);
    // On this 80 wide tile the sign's centre lies 15 right of the middle, about 55 from the left
    // edge, and 11 below the top.
    EXPECT_NEAR(cross->rect.cx(), red->rect.cx() + 15.0f, 1.5f);
    EXPECT_NEAR(cross->rect.cy(), red->rect.y0 + 11.0f, 1.5f);

    // An icon button is recorded under its tooltip text, not under the sign drawn on it.
    const ui::ProbeItem* back = ui.find("Kembali");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, ui::WidgetKind::IconButton);
    EXPECT_FLOAT_EQ(back->rect.width(), 34.0f);
}

// The index in the frame's draw data of the list of the window whose name starts with `name`.
int draw_list_index(std::string_view name) {
    // Draw data exists only after a rendered frame. Lists are drawn in index order, so a higher
    // index lies on top.
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            // Matching from the start of the name keeps "Dialog Uji" from finding "##shadow_Dialog
            // Uji", which merely ends with it.
            if (w->DrawList == data->CmdLists[i] && std::string_view(w->Name).starts_with(name)) {
                return i;
            }
        }
    }
    return -1;
}

TEST_F(WidgetsTest, DialogCastsItsShadowRightBehindItOntoWhatLiesBelow) {
    const auto dialog = [] {
        ui::begin_panel("panel", ImVec2(0, 0), ImVec2(1120, 720), ui::palette::PANEL, ImVec2(8, 8));
        ui::text("Isi layar di bawah dialog");
        ImGui::End();
        if (ui::begin_window("Dialog Uji", 360)) {
            ui::text("Isi dialog");
        }
        // Called whether or not begin_window() returned true, as with ImGui's own Begin and End.
        ui::end_window();
    };
    (void)ui.rendered_frame(dialog); // the first frame measures the dialog
    (void)ui.rendered_frame(dialog);
    const int panel = draw_list_index("panel");
    const int shadow = draw_list_index("##shadow_Dialog Uji");
    const int window = draw_list_index("Dialog Uji");
    ASSERT_GE(panel, 0);
    // Checked before use, since draw_list_index() gives -1 for a window that was not drawn and
    // `shadow` indexes CmdLists below.
    ASSERT_GE(shadow, 0);
    ASSERT_GE(window, 0);
    EXPECT_GT(shadow, panel);
    // Adjacent indices mean that no other window's list can slip between the shadow and its
    // dialog.
    EXPECT_EQ(shadow + 1, window);

    // Moved by (10, 20) and faded over 15 points: it reaches 7.5 beyond the moved edge, black and
    // never darker than alpha 25.
    const ImGuiWindow* w = ImGui::FindWindowByName("Dialog Uji");
    const ImDrawList* dl = ImGui::GetDrawData()->CmdLists[shadow];
    ASSERT_GT(dl->VtxBuffer.Size, 0);
    float max_x = -1e9f;
    float max_y = -1e9f;
    float min_x = 1e9f;
    float min_y = 1e9f;
    std::uint32_t darkest = 0;
    for (const ImDrawVert& v : dl->VtxBuffer) {
        max_x = std::max(max_x, v.pos.x);
        max_y = std::max(max_y, v.pos.y);
        min_x = std::min(min_x, v.pos.x);
        min_y = std::min(min_y, v.pos.y);
        // The low 24 bits hold the colour channels and the top byte the alpha, so 0 here means
        // black at any opacity.
        EXPECT_EQ(v.col & 0x00FFFFFFu, 0u);
        darkest = std::max(darkest, v.col >> 24);
    }
    // Half of the 15 point fade lies outside the moved edge. A dialog spanning x 380 to 740 would
    // have a shadow from 382.5 to 757.5.
    EXPECT_NEAR(max_x, w->Pos.x + w->Size.x + 10 + 7.5f, 1.5f);
    EXPECT_NEAR(max_y, w->Pos.y + w->Size.y + 20 + 7.5f, 1.5f);
    EXPECT_NEAR(min_x, w->Pos.x + 10 - 7.5f, 1.5f);
    EXPECT_NEAR(min_y, w->Pos.y + 20 - 7.5f, 1.5f);
    // A vertex carries the alpha of one layer, about 3.1 of the 25. The slack allows rounding up
    // to 4 (4 * 8 = 32, within 33), while 5 would give 40 and fail.
    EXPECT_LE(darkest * 8, 25u + 8u); // eight layers of about 25 / 8
    EXPECT_GT(darkest, 0u);

    // The shadow takes no clicks: the pointer over it reaches what lies below.
    ImGui::GetIO().MousePos = ImVec2(max_x - 2, max_y - 2);
    (void)ui.rendered_frame(dialog);
    (void)ui.rendered_frame(dialog);
    // The pointer is about 15 right of the dialog and 25 below it, over the shadow alone, and the
    // panel fills the display, so some window must be hovered.
    ASSERT_NE(ImGui::GetCurrentContext()->HoveredWindow, nullptr);
    EXPECT_FALSE(
        std::string_view(ImGui::GetCurrentContext()->HoveredWindow->Name).starts_with("##shadow"));
}

TEST_F(WidgetsTest, DropDownAtRestHasTheIdleBorderAndItsListAShadow) {
    const std::vector<std::string> entries = {"Satu", "Dua"};
    int chosen = -1;
    // The selected index passed to combo() stays -1 even after a choice, so the box keeps its "--
    // Pilih --" label and can be found by it throughout.
    draw = [&] {
        ui::space(20);
        (void)ui::combo("pilih", "-- Pilih --", entries, -1, &chosen, 200);
    };
    frame();
    const ui::ProbeItem* box = ui.find("-- Pilih --", ui::WidgetKind::Button);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->colour, ui::palette::IDLE_BORDER);
    EXPECT_FLOAT_EQ(box->font_points, 1.0f);
    EXPECT_FLOAT_EQ(box->rect.width(), 200.0f);
    ui.hover([this] { frame(); }, box->rect.cx(), box->rect.cy());
    frame();
    box = ui.find("-- Pilih --", ui::WidgetKind::Button);
    EXPECT_EQ(box->colour, ui::palette::NAVY);
    EXPECT_TRUE(box->hovered);

    ASSERT_TRUE(click("-- Pilih --"));
    frame();
    ASSERT_NE(ui.find("Dua"), nullptr);
    // The pointer still rests on the box after the click, so this also shows that the open look
    // wins over the hover colour.
    EXPECT_EQ(ui.find("-- Pilih --", ui::WidgetKind::Button)->colour, ui::OPEN_LOOK.border);
    // "##Combo_00" is the name ImGui gives to the popup of an outermost combo; its shadow window
    // adds the same prefix as a dialog's.
    EXPECT_NE(ImGui::FindWindowByName("##shadow_##Combo_00"), nullptr);
    ASSERT_TRUE(click("Dua"));
    EXPECT_EQ(chosen, 1);
}

TEST_F(WidgetsTest, LightButtonsHaveTheIdleBorderAndPlainButtonsMatchFilledHeight) {
    draw = [] {
        ui::space(20);
        (void)ui::look_button("s", "Saran", ui::ButtonLook{});
        (void)ui::filled_button("Ya", ui::palette::GREEN, ui::palette::WHITE);
        ImGui::SameLine();
        (void)ui::button("Periksa Lagi");
    };
    frame();
    const ui::ProbeItem* light = ui.find("Saran", ui::WidgetKind::Button);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->font_points, 1.0f); // the border width
    const ui::ProbeItem* filled = ui.find("Ya", ui::WidgetKind::FilledButton);
    const ui::ProbeItem* plain = ui.find("Periksa Lagi", ui::WidgetKind::Button);
    ASSERT_TRUE(filled != nullptr && plain != nullptr);
    EXPECT_FLOAT_EQ(plain->rect.height(), filled->rect.height());
    // Equal tops as well as equal heights: the two kinds of button line up when they share a row.
    EXPECT_FLOAT_EQ(plain->rect.y0, filled->rect.y0);
}

TEST_F(WidgetsTest, IconTooltipOpensUnderItsButtonNotOverTheNextOne) {
    draw = [] {
        ui::space(10);
        (void)ui::icon_button("A", "Tombol pertama");
        // With no spacing the second button starts where the first ends, so a tooltip opening to
        // the side would cover it.
        ImGui::SameLine(0, 0);
        (void)ui::icon_button("B", "Tombol kedua");
    };
    frame();
    const ui::ProbeItem* first = ui.find("Tombol pertama");
    ASSERT_NE(first, nullptr);
    const ui::ProbeRect at = first->rect;
    // Off the centre on purpose: a tooltip that followed the pointer would miss the button's left
    // edge, which is checked below.
    ui.hover([this] { frame(); }, at.cx() + 10, at.cy());
    frame();
    ImGuiWindow* tip = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        // ImGui keeps windows of earlier frames in this list; Active picks out those submitted in
        // the current one.
        if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) {
            tip = w;
        }
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->Pos.y, at.y1);
    EXPECT_NEAR(tip->Pos.x, at.x0, 0.5f);
}

} // namespace
} // namespace tavrosel::testing
