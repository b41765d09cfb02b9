#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "ui/fonts.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

struct Bake {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

Bake pixels_of(ImFontAtlas& atlas) {
    Bake bake;
    unsigned char* pixels = nullptr;
    atlas.GetTexDataAsRGBA32(&pixels, &bake.width, &bake.height);
    bake.rgba.assign(pixels, pixels + static_cast<std::size_t>(bake.width) *
                                          static_cast<std::size_t>(bake.height) * 4);
    return bake;
}

struct FontsTest : ::testing::Test {
    // The baked fonts are process-wide; the other UI tests expect those of the harness's atlas.
    void TearDown() override {
        ui::forget_glyphs();
        UiHarness harness;
        ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
    }
};

TEST_F(FontsTest, AtlasBakedOnAnotherThreadEqualsOneBakedHereAndIsNotBakedAgain) {
    ImFontAtlas here;
    ASSERT_TRUE(ui::build_fonts(here, 1.25f));
    const Bake expected = pixels_of(here);

    std::unique_ptr<ImFontAtlas> atlas = ui::bake_fonts_async(1.25f).get();
    ASSERT_NE(atlas, nullptr);
    ASSERT_TRUE(atlas->IsBuilt());
    const Bake baked = pixels_of(*atlas);
    EXPECT_EQ(baked.width, expected.width);
    EXPECT_EQ(baked.height, expected.height);
    EXPECT_TRUE(baked.rgba == expected.rgba);
    ASSERT_EQ(atlas->Fonts.Size, here.Fonts.Size);
    for (int i = 0; i < atlas->Fonts.Size; ++i) {
        EXPECT_FLOAT_EQ(atlas->Fonts[i]->FontSize, here.Fonts[i]->FontSize);
        EXPECT_EQ(atlas->Fonts[i]->Glyphs.Size, here.Fonts[i]->Glyphs.Size);
    }
    // The fonts now name the thread's atlas, so the first frame finds nothing to bake.
    EXPECT_EQ(ui::font(12.0f)->ContainerAtlas, atlas.get());
    EXPECT_FLOAT_EQ(ui::font(12.0f)->FontSize, 15.0f);
    EXPECT_FALSE(ui::build_fonts(*atlas, 1.25f));
}

TEST_F(FontsTest, ContextSharingTheThreadsAtlasDrawsAndRebakesItForANewZoom) {
    std::unique_ptr<ImFontAtlas> atlas = ui::bake_fonts_async(1.0f).get();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext(atlas.get());
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(400, 300);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    EXPECT_EQ(io.Fonts, atlas.get());

    auto draw_frame = [] {
        ImGui::NewFrame();
        ImGui::PushFont(ui::font(14.0f));
        ImGui::TextUnformatted("Ujian \u2713");
        ImGui::PopFont();
        ImGui::EndFrame();
    };
    draw_frame();
    EXPECT_TRUE(ui::build_fonts(*io.Fonts, 1.35f));
    EXPECT_FLOAT_EQ(ui::font(20.0f)->FontSize, 27.0f);
    EXPECT_EQ(ui::font(20.0f)->ContainerAtlas, atlas.get());
    draw_frame();

    ImGui::DestroyContext(context); // a shared atlas stays with its owner
    ImGui::SetCurrentContext(previous);
    EXPECT_TRUE(atlas->IsBuilt());
}

TEST_F(FontsTest, SizeFirstAskedForIsDrawnAtItsSizeThenBakedBetweenFrames) {
    ImFontAtlas atlas;
    ASSERT_TRUE(ui::build_fonts(atlas, 1.25f));
    EXPECT_FALSE(ui::fonts_pending());
    const int first_bake = atlas.Fonts.Size;
    // The start bakes the sizes of the first screen, not the whole list.
    EXPECT_LT(first_bake,
              static_cast<int>(std::size(ui::PROPORTIONAL_SIZES) + std::size(ui::MONO_SIZES)));
    const char* text = "Ujian Akhir Semester \u2713 Matematika";

    struct Case {
        float points;
        ui::Face face;
    };
    for (const Case c :
         {Case{28.0f, ui::Face::Proportional}, Case{16.0f, ui::Face::Proportional}}) {
        SCOPED_TRACE(c.points);
        const float pixels = c.points * 1.25f;
        ImFont* standin = ui::font(c.points, c.face);
        ASSERT_NE(standin, nullptr);
        EXPECT_TRUE(ui::fonts_pending());
        EXPECT_FLOAT_EQ(standin->FontSize, pixels);
        EXPECT_EQ(standin->ContainerAtlas, &atlas); // drawn from this atlas's pixels
        EXPECT_NE(standin->FindGlyphNoFallback(u'\u2713'), nullptr);
        const float standin_width = standin->CalcTextSizeA(pixels, 1e6f, 0.0f, text).x;
        const float standin_height = standin->Ascent - standin->Descent;
        EXPECT_EQ(ui::font(c.points, c.face), standin); // one stand-in per size, not per call

        EXPECT_TRUE(ui::build_fonts(atlas, 1.25f));
        EXPECT_FALSE(ui::fonts_pending());
        ImFont* baked = ui::font(c.points, c.face);
        EXPECT_EQ(baked->ContainerAtlas, &atlas);
        EXPECT_FLOAT_EQ(baked->FontSize, pixels);
        bool in_atlas = false;
        for (ImFont* f : atlas.Fonts) {
            in_atlas = in_atlas || f == baked;
        }
        EXPECT_TRUE(in_atlas);
        // The stand-in laid text out as the baked font does, up to hinting: every advance is
        // rounded to whole pixels at its own size, so a glyph may differ by up to a pixel.
        EXPECT_NEAR(baked->CalcTextSizeA(pixels, 1e6f, 0.0f, text).x, standin_width,
                    static_cast<float>(std::strlen(text)));
        EXPECT_NEAR(baked->Ascent - baked->Descent, standin_height, 2.0f);
    }
    // A face with no size baked yet stands in with another face for one frame, then is its own.
    ImFont* mono = ui::font(14.0f, ui::Face::Mono);
    ASSERT_NE(mono, nullptr);
    EXPECT_FLOAT_EQ(mono->FontSize, 17.5f);
    EXPECT_TRUE(ui::build_fonts(atlas, 1.25f));
    mono = ui::font(14.0f, ui::Face::Mono);
    EXPECT_FLOAT_EQ(mono->FontSize, 17.5f);
    EXPECT_FLOAT_EQ(mono->FindGlyph(u'i')->AdvanceX, mono->FindGlyph(u'W')->AdvanceX);
    EXPECT_EQ(atlas.Fonts.Size, first_bake + 3);
    EXPECT_FALSE(ui::build_fonts(atlas, 1.25f)); // nothing new asked for
}

TEST_F(FontsTest, AtlasKeepsNoCopyOfTheEmbeddedFaces) {
    ImFontAtlas atlas;
    ui::want_every_size(); // the mono face too
    ui::build_fonts(atlas, 1.0f);
    std::set<const void*> faces;
    for (const ImFontConfig& cfg : atlas.ConfigData) {
        EXPECT_FALSE(cfg.FontDataOwnedByAtlas);
        faces.insert(cfg.FontData);
    }
    EXPECT_GT(atlas.ConfigData.Size, 2);
    EXPECT_EQ(faces.size(), 3U); // sans, mono, symbols: each font refers to the same bytes
    // A rebake (a zoom change) clears the atlas; it must neither free the embedded bytes nor copy
    // them.
    ui::build_fonts(atlas, 1.15f);
    for (const ImFontConfig& cfg : atlas.ConfigData) {
        EXPECT_EQ(faces.count(cfg.FontData), 1U);
    }
    EXPECT_NE(ui::font(13.0f)->FindGlyphNoFallback(u'\u00e9'), nullptr);
}

TEST_F(FontsTest, LossyTextAndMissingSignsDrawTheReplacementGlyphInEveryFont) {
    ImFontAtlas atlas;
    ui::build_fonts(atlas, 1.0f);
    for (ImFont* f : atlas.Fonts) {
        SCOPED_TRACE(f->FontSize);
        const ImFontGlyph* replacement = f->FindGlyph(0xFFFD);
        ASSERT_NE(replacement, nullptr);
        EXPECT_TRUE(replacement->Visible);
        EXPECT_NE(replacement, f->FindGlyph(u'?'));
        // A code point no face has (U+0378 is unassigned, U+4E00 is not baked) draws it too.
        EXPECT_EQ(f->FindGlyph(0x0378), replacement);
        EXPECT_EQ(f->FindGlyph(0x4E00), replacement);
        EXPECT_FLOAT_EQ(f->CalcTextSizeA(f->FontSize, 1e6f, 0.0f, "\xEF\xBF\xBD").x,
                        replacement->AdvanceX);
        EXPECT_FLOAT_EQ(f->CalcTextSizeA(f->FontSize, 1e6f, 0.0f, "\xE4\xB8\x80").x,
                        replacement->AdvanceX);
        // The lookup tables end below U+FFFD: running up to it costs 8.6 MB over all fonts.
        EXPECT_LT(f->IndexLookup.Size, 0x3000);
    }
}

std::vector<ImWchar> ranges_of(const ImWchar* ranges) {
    std::vector<ImWchar> copy;
    for (; *ranges != 0; ++ranges) {
        copy.push_back(*ranges);
    }
    return copy;
}

TEST_F(FontsTest, GlyphsOfAnExamAreBakedInEveryFontAndTheStartSetStays) {
    ImFontAtlas atlas;
    ui::build_fonts(atlas, 1.0f);
    const std::vector<ImWchar> start_ranges = ranges_of(ui::glyph_ranges());
    const int start_glyphs = atlas.Fonts[0]->Glyphs.Size;
    // H₂O √2 ≤ π Ω (Greek) Ω (ohm sign) ℃ ⅓ ∫ ∞ α ∆ ب (Arabic)
    const char* exam = "H\u2082O \u221a2 \u2264 \u03c0 \u03a9 \u2126 \u2103 \u2153 \u222b "
                       "\u221e \u03b1 \u2206 \u0628";
    const ImWchar wanted[] = {0x2082, 0x221A, 0x2264, 0x03C0, 0x03A9, 0x2126, 0x2103,
                              0x2153, 0x222B, 0x221E, 0x03B1, 0x2206, 0x0628};
    for (ImWchar c : wanted) {
        ASSERT_EQ(atlas.Fonts[0]->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    }

    ui::want_glyphs(exam);
    EXPECT_TRUE(ui::fonts_pending());
    ASSERT_TRUE(ui::build_fonts(atlas, 1.0f));
    EXPECT_FALSE(ui::fonts_pending());
    ui::want_every_size(); // the stand-ins of sizes not baked yet draw from a baked font
    ui::build_fonts(atlas, 1.0f);
    for (ImFont* f : atlas.Fonts) {
        SCOPED_TRACE(f->FontSize);
        for (ImWchar c : wanted) {
            EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << c;
        }
        // A code point no face has still draws the replacement glyph.
        EXPECT_EQ(f->FindGlyph(0x0378), f->FindGlyph(0xFFFD));
    }
    EXPECT_EQ(ranges_of(ui::glyph_ranges()), start_ranges);

    // A code point no face has (U+0378) is asked for once: the bake finds nothing to add, and
    // the frames that go on showing it do not bake again.
    ui::want_glyphs("\u0378");
    EXPECT_TRUE(ui::fonts_pending());
    ASSERT_TRUE(ui::build_fonts(atlas, 1.0f));
    EXPECT_EQ(atlas.Fonts[0]->FindGlyph(0x0378), atlas.Fonts[0]->FindGlyph(0xFFFD));
    // Nor does a text whose code points were all asked for already, or that holds none beyond
    // the start set: one beyond 16 bits (an emoji), lossy bytes, a control character.
    for (const char* text :
         {exam, "\u0378 \u0378", "\U0001F600", "\xff\xfe\xc3", "a\tb\x1a", "Ujian \u2713 \u00e9"}) {
        SCOPED_TRACE(text);
        ui::want_glyphs(text);
        EXPECT_FALSE(ui::fonts_pending());
    }
    // A later text with one code point not asked for before bakes again.
    ui::want_glyphs("\u03c0 \u03bb");
    EXPECT_TRUE(ui::fonts_pending());

    // Back to the start set: the default font holds as many glyphs as at the start.
    ui::forget_glyphs();
    ImFontAtlas again;
    ASSERT_TRUE(ui::build_fonts(again, 1.0f));
    EXPECT_EQ(again.Fonts[0]->Glyphs.Size, start_glyphs);
    for (ImFont* f : again.Fonts) {
        for (ImWchar c : wanted) {
            EXPECT_EQ(f->FindGlyphNoFallback(c), nullptr) << std::hex << c;
        }
    }
}

} // namespace
} // namespace tavrosel::testing
