// The CPU renderer without a display: OpenGL's rules it copies (coverage on pixel centres,
// scissor truncation, straight-alpha blending, bilinear reads), large meshes through VtxOffset,
// the rectangle fast paths against the general triangle path on real frames, and the changed
// regions. That the whole picture equals the GL path's is tests/xvfb/gl_match_test.cpp.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "testing/scoped_env.h"
#include "testing/screen_scene.h"
#include "ui/soft_renderer.h"
#include "ui/soft_textures.h"

namespace tavrosel::testing {
namespace {

constexpr std::uint32_t CLEAR_PIXEL = 0xff000000u; // the renderer's default clear colour
constexpr std::uint32_t WHITE = 0xffffffffu;

// A small ImGui context with the default font, whose frames draw straight into the background
// draw list.
class Frames {
public:
    explicit Frames(int width, int height) : width_(width), height_(height) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
        io.DeltaTime = 1.0f / 60.0f;
        ui::SoftRenderer::install(io);
        pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    }
    ~Frames() { ImGui::DestroyContext(context_); }
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;

    // Draws one frame with `draw` and renders it with `renderer` into this canvas.
    std::vector<platform::PixelRect> render(ui::SoftRenderer& renderer,
                                            const std::function<void(ImDrawList&)>& draw,
                                            bool fresh = true) {
        ImGui::SetCurrentContext(context_);
        if (!atlas_taken_) {
            EXPECT_TRUE(renderer.set_font_atlas(*ImGui::GetIO().Fonts));
            atlas_taken_ = true;
        }
        ImGui::NewFrame();
        draw(*ImGui::GetBackgroundDrawList());
        ImGui::Render();
        data_ = ImGui::GetDrawData();
        const auto regions = renderer.render(*data_, canvas(fresh));
        return {regions.begin(), regions.end()};
    }

    [[nodiscard]] platform::Canvas canvas(bool fresh) {
        return {pixels_.data(), width_, height_, width_, fresh};
    }
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)];
    }
    [[nodiscard]] ImDrawData* data() const { return data_; }

    // The rows and columns drawn in another colour than the clear colour, as [first, last].
    struct Extent {
        int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
        friend bool operator==(const Extent&, const Extent&) = default;
    };
    [[nodiscard]] Extent drawn() const {
        Extent e;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (at(x, y) == CLEAR_PIXEL) {
                    continue;
                }
                if (e.x0 < 0) {
                    e = {x, y, x, y};
                }
                e = {std::min(e.x0, x), std::min(e.y0, y), std::max(e.x1, x), std::max(e.y1, y)};
            }
        }
        return e;
    }

private:
    ImGuiContext* context_ = nullptr;
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    ImDrawData* data_ = nullptr;
    bool atlas_taken_ = false;
};

// ---- OpenGL's rules ----

TEST(SoftRendererTest, PixelCentresOnEdgesFollowGlsRule) {
    // OpenGL's top-left rule in its own y-up window coordinates: on the canvas a centre on a left
    // or bottom edge is inside, on a right or top edge outside (as Mesa's llvmpipe draws it).
    struct Case {
        const char* name;
        bool fast_paths;
        ImVec2 a, b;
        Frames::Extent want;
    } cases[] = {
        {"whole pixels", true, {2, 3}, {6, 8}, {2, 3, 5, 7}},
        {"centres on every edge", true, {10.5f, 10.5f}, {20.5f, 20.5f}, {10, 11, 19, 20}},
        {"centres on every edge, as triangles",
         false,
         {10.5f, 10.5f},
         {20.5f, 20.5f},
         {10, 11, 19, 20}},
        {"just past the centres", true, {10.49f, 10.49f}, {20.51f, 20.51f}, {10, 10, 20, 20}},
        {"no centre inside", true, {4.6f, 4.6f}, {5.4f, 5.4f}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames frames(32, 32);
        ui::SoftRenderer renderer(ui::SoftRendererOptions{ImVec4(0, 0, 0, 1), c.fast_paths});
        (void)frames.render(renderer, [&](ImDrawList& dl) { dl.AddRectFilled(c.a, c.b, WHITE); });
        EXPECT_EQ(frames.drawn(), c.want);
    }

    // Two triangles on a shared edge through pixel centres draw each of those pixels once: a
    // half-transparent pair would show a doubly blended seam otherwise.
    Frames frames(32, 32);
    ui::SoftRenderer renderer(ui::SoftRendererOptions{ImVec4(0, 0, 0, 1), false});
    (void)frames.render(renderer, [](ImDrawList& dl) {
        // Without ImGui's anti-aliased fringe, which would overlap along the diagonal.
        dl.Flags &= ~ImDrawListFlags_AntiAliasedFill;
        const ImU32 half = IM_COL32(255, 255, 255, 128);
        dl.AddTriangleFilled({4.5f, 4.5f}, {24.5f, 4.5f}, {4.5f, 24.5f}, half);
        dl.AddTriangleFilled({24.5f, 4.5f}, {24.5f, 24.5f}, {4.5f, 24.5f}, half);
    });
    for (int y = 5; y < 24; ++y) {
        for (int x = 4; x < 24; ++x) {
            ASSERT_EQ(frames.at(x, y), 0xff808080u) << x << "," << y;
        }
    }
}

TEST(SoftRendererTest, ClipRectanglesAreTruncatedAsTheGlScissor) {
    // glScissor((int)min.x, (int)(height - max.y), (int)(max.x - min.x), (int)(max.y - min.y)),
    // in OpenGL's bottom-up rows.
    struct Case {
        const char* name;
        ImVec4 clip;
        Frames::Extent want;
    } cases[] = {
        {"whole pixels", {8, 6, 20, 16}, {8, 6, 19, 15}},
        {"fractions", {10.5f, 10.5f, 20.7f, 20.7f}, {10, 11, 19, 20}},
        {"reaching past the canvas", {-5, -5, 40, 40}, {0, 0, 31, 31}},
        {"empty", {12, 12, 12, 30}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames frames(32, 32);
        ui::SoftRenderer renderer;
        (void)frames.render(renderer, [&](ImDrawList& dl) {
            dl.PushClipRect({c.clip.x, c.clip.y}, {c.clip.z, c.clip.w});
            dl.AddRectFilled({0, 0}, {32, 32}, WHITE);
            dl.PopClipRect();
        });
        EXPECT_EQ(frames.drawn(), c.want);
    }
}

TEST(SoftRendererTest, BlendsStraightAlphaInLlvmpipesEightBitArithmetic) {
    // Colour × alpha + destination × (1 − alpha), each product rounded as
    // (x·y + 128 + (x·y >> 8)) >> 8. Destination: the clear colour (10, 100, 250).
    struct Case {
        const char* name;
        ImU32 colour;
        std::uint32_t want;
    } cases[] = {
        {"opaque", IM_COL32(1, 2, 3, 255), 0xff010203u},
        {"transparent", IM_COL32(255, 255, 255, 0), 0xff0a64fau},
        // 255·128 → 128, 10·127 → 5; 0 + 100·127 → 50; 0 + 250·127 → 125.
        {"half red", IM_COL32(255, 0, 0, 128), 0xff85327du},
        // 229·152 rounds to 136 here, where exact rounding gives 137; 10·103 → 4,
        // 100·103 → 40, 250·103 → 101.
        {"llvmpipe's rounding", IM_COL32(229, 229, 229, 152), 0xff8cb0edu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fast : {true, false}) {
            Frames frames(8, 8);
            ui::SoftRenderer renderer(
                ui::SoftRendererOptions{ImVec4(10 / 255.0f, 100 / 255.0f, 250 / 255.0f, 1), fast});
            (void)frames.render(renderer, [&](ImDrawList& dl) {
                dl.AddRectFilled({0, 0}, {8, 8}, c.colour);
            });
            EXPECT_EQ(frames.at(3, 3), c.want) << (fast ? "rectangle" : "triangles");
        }
    }
}

TEST(SoftRendererTest, TexturesAreReadBilinearAndRepeated) {
    // Two RGBA texels, black and white.
    const std::uint8_t texels[] = {0, 0, 0, 255, 255, 255, 255, 255};
    const ui::raster::Texture texture{texels, 2, 1, false};
    struct Case {
        float u;
        float want;
    } cases[] = {
        {0.25f, 0.0f},                  // the first texel's centre
        {0.75f, 1.0f},                  // the second's
        {0.5f, 0.5f},                   // halfway
        {0.625f, 0.75f}, {1.25f, 0.0f}, // repeated
        {0.0f, 0.5f},                   // the edge blends with the texel on the other side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        EXPECT_FLOAT_EQ(ui::raster::sample(texture, c.u, 0.5f).r, c.want);
        EXPECT_FLOAT_EQ(ui::raster::sample(texture, c.u, 0.5f).a, 1.0f);
    }
}

// ---- draw data ----

TEST(SoftRendererTest, LargeMeshesAreDrawnThroughTheirVertexOffsets) {
    // 20 000 one-pixel rectangles need 80 000 vertices: with 16-bit indices ImGui starts the
    // list's later commands at a vertex offset, which the renderer must add to every index.
    Frames frames(200, 100);
    ui::SoftRenderer renderer;
    (void)frames.render(renderer, [](ImDrawList& dl) {
        for (int i = 0; i < 20000; ++i) {
            const auto x = static_cast<float>(i % 200);
            const int row = i / 200;
            const auto y = static_cast<float>(row);
            dl.AddRectFilled({x, y}, {x + 1, y + 1}, IM_COL32(i % 256, (i / 256) % 256, 7, 255));
        }
    });
    bool offset_used = false;
    for (int n = 0; n < frames.data()->CmdListsCount; ++n) {
        for (const ImDrawCmd& cmd : frames.data()->CmdLists[n]->CmdBuffer) {
            offset_used = offset_used || cmd.VtxOffset > 0;
        }
    }
    ASSERT_TRUE(offset_used) << "the draw list never reached 64 K vertices";
    for (const int i : {0, 16383, 16384, 19999}) {
        SCOPED_TRACE(i);
        const std::uint32_t want = 0xff000000u | static_cast<std::uint32_t>(i % 256) << 16 |
                                   static_cast<std::uint32_t>((i / 256) % 256) << 8 | 7u;
        EXPECT_EQ(frames.at(i % 200, i / 200), want);
    }
}

TEST(SoftRendererTest, CommandsOfUnknownTexturesAreSkippedAndCallbacksRunInOrder) {
    Frames frames(16, 16);
    ui::SoftRenderer renderer;
    std::vector<std::string> calls;
    static std::vector<std::string>* g_calls = nullptr;
    g_calls = &calls;
    (void)frames.render(renderer, [](ImDrawList& dl) {
        dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(77)), {0, 0},
                    {16, 16});
        dl.AddCallback([](const ImDrawList*, const ImDrawCmd*) { g_calls->push_back("cb"); },
                       nullptr);
        dl.AddRectFilled({0, 0}, {4, 4}, WHITE);
    });
    EXPECT_EQ(renderer.stats().skipped_commands, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"cb"});
    EXPECT_EQ(frames.at(8, 8), CLEAR_PIXEL);
    EXPECT_EQ(frames.at(1, 1), WHITE);
}

// A picture's texture made through the maker is drawn with its colours; once released, its
// commands are skipped and the next frame no longer shows it.
TEST(SoftRendererTest, PictureTexturesFromTheMakerAreDrawnUntilReleased) {
    Frames frames(16, 16);
    ui::SoftRenderer renderer;
    ui::SoftTextureMaker maker(renderer);
    ui::Picture red;
    red.size = {2, 2};
    red.width = red.height = 2;
    red.rgba = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    EXPECT_EQ(maker.create(ui::Picture{}), nullptr); // no pixels, no texture
    const ImTextureID id = maker.create(red);
    ASSERT_NE(id, nullptr);
    const auto draw = [id](ImDrawList& dl) { dl.AddImage(id, {4, 4}, {12, 12}); };
    (void)frames.render(renderer, draw);
    EXPECT_EQ(renderer.stats().skipped_commands, 0);
    EXPECT_EQ(frames.at(8, 8), 0xffff0000u);
    EXPECT_EQ(frames.at(1, 1), CLEAR_PIXEL);

    maker.release(id);
    (void)frames.render(renderer, draw, false);
    EXPECT_EQ(renderer.stats().skipped_commands, 1);
    EXPECT_EQ(frames.at(8, 8), CLEAR_PIXEL);
}

// ---- changed regions ----

TEST(TileDamageTest, ChangedTilesBecomeFewRegionsThatCoverThemAll) {
    // 10 × 10 tiles of 32 pixels on a 310 × 300 canvas: the last column and row are cut.
    constexpr int W = 310;
    constexpr int H = 300;
    const auto shape_at_tile = [](int tx, int ty) {
        return ui::raster::Bounds{tx * 32 + 3, ty * 32 + 3, tx * 32 + 9, ty * 32 + 9};
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed; // tiles whose shape changes colour
        std::size_t most_regions;
    } cases[] = {
        {"none", {}, 0},
        {"one tile at the cut corner", {{9, 9}}, 1},
        {"a column of three merges into one", {{2, 4}, {2, 5}, {2, 6}}, 1},
        {"a checkerboard merges to at most sixteen", {}, 16},
    };
    for (int ty = 0; ty < 10; ++ty) {
        for (int tx = (ty % 2); tx < 10; tx += 2) {
            cases[3].changed.emplace_back(tx, ty);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TileDamage damage;
        const auto frame = [&](bool second) {
            damage.begin(W, H);
            for (int ty = 0; ty < 10; ++ty) {
                for (int tx = 0; tx < 10; ++tx) {
                    bool changes = false;
                    for (const auto& [cx, cy] : c.changed) {
                        changes = changes || (cx == tx && cy == ty);
                    }
                    const std::uint64_t colour = second && changes ? 2 : 1;
                    damage.add(ui::raster::intersect(shape_at_tile(tx, ty), {0, 0, W, H}),
                               ui::fingerprint(&colour, sizeof colour, 7));
                }
            }
        };
        frame(false);
        ASSERT_EQ(damage.finish(false).size(), 1u) << "a first frame is drawn whole";
        frame(true);
        const auto regions = damage.finish(false);
        EXPECT_EQ(damage.changed_tiles(), static_cast<int>(c.changed.size()));
        EXPECT_LE(regions.size(), c.most_regions);
        for (const ui::raster::Bounds& r : regions) {
            EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= W && r.y1 <= H && !r.empty());
        }
        for (const auto& [tx, ty] : c.changed) {
            const ui::raster::Bounds tile =
                ui::raster::intersect({tx * 32, ty * 32, tx * 32 + 32, ty * 32 + 32}, {0, 0, W, H});
            bool covered = false;
            for (const ui::raster::Bounds& r : regions) {
                covered = covered || ui::raster::intersect(tile, r) == tile;
            }
            EXPECT_TRUE(covered) << "tile " << tx << "," << ty;
        }
    }
}

// ---- real frames: fast paths and changed regions ----

class SoftRendererFrameTest : public ::testing::Test {
protected:
    static constexpr int W = 1366;
    static constexpr int H = 768;

    void SetUp() override {
        env_.set("LOCALAPPDATA", data_.str());
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(W, H);
        ui::SoftRenderer::install(io);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    void frame(ScreenScene& scene, float x, float y, int ms = 16) {
        scene.frame(x, y, ms, [&](bool rebaked) {
            if (rebaked) {
                ASSERT_TRUE(fast_.set_font_atlas(*ImGui::GetIO().Fonts));
                ASSERT_TRUE(general_.set_font_atlas(*ImGui::GetIO().Fonts));
            }
        });
    }

    static std::vector<std::uint32_t> picture() {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(W * H), 0);
    }
    static platform::Canvas canvas(std::vector<std::uint32_t>& p, bool fresh) {
        return {p.data(), W, H, W, fresh};
    }

    TempDir data_;
    ScopedEnv env_;
    ImGuiContext* context_ = nullptr;
    ui::SoftRenderer fast_;
    ui::SoftRenderer general_{ui::SoftRendererOptions{ImVec4(0, 0, 0, 1), false}};
};

TEST_F(SoftRendererFrameTest, RectangleFastPathsDrawWhatTheTrianglesDraw) {
    struct Case {
        const char* name;
        std::unique_ptr<ScreenScene> scene;
    };
    Case cases[] = {{"home", ScreenScene::home()}, {"player", ScreenScene::player(20)}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame(*c.scene, 500, 300);
        frame(*c.scene, 500, 300);
        auto fast = picture();
        auto general = picture();
        (void)fast_.render(*ImGui::GetDrawData(), canvas(fast, true));
        (void)general_.render(*ImGui::GetDrawData(), canvas(general, true));
        // The fast paths are taken: glyphs, rectangles; rounded shapes stay triangles.
        EXPECT_GT(fast_.stats().glyph_rects, 300);
        EXPECT_GT(fast_.stats().solid_rects, 0);
        EXPECT_LT(fast_.stats().triangles, general_.stats().triangles);
        // Solid rectangles and glyphs come out to the bit; colours or texture coordinates
        // interpolated over a rectangle may round the other way, by one step.
        int worst = 0;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = static_cast<int>((fast[i] >> shift) & 0xff);
                const int b = static_cast<int>((general[i] >> shift) & 0xff);
                worst = std::max(worst, std::abs(a - b));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(SoftRendererFrameTest, OnlyChangedRegionsAreDrawnAndTheyAddUpToTheWholeFrame) {
    auto scene = ScreenScene::player(20);
    auto kept = picture(); // the presenter's canvas: drawn frame after frame
    const auto full_of_this_frame = [&] {
        auto p = picture();
        ui::SoftRenderer fresh;
        EXPECT_TRUE(fresh.set_font_atlas(*ImGui::GetIO().Fonts));
        (void)fresh.render(*ImGui::GetDrawData(), canvas(p, true));
        return p;
    };

    // ImGui lays a new window out over its first frames.
    for (int i = 0; i < 3; ++i) {
        frame(*scene, -100, -100);
    }
    auto regions = fast_.render(*ImGui::GetDrawData(), canvas(kept, true));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0], (platform::PixelRect{0, 0, W, H}));

    // The same frame again: nothing to draw or send.
    frame(*scene, -100, -100, 1);
    EXPECT_TRUE(fast_.render(*ImGui::GetDrawData(), canvas(kept, false)).empty());

    // A second of the countdown, the pointer over a choice, another question: each frame
    // changes part of the screen, and the kept canvas equals a whole drawing of that frame.
    struct Step {
        const char* name;
        float x, y;
        int ms;
        std::size_t question;
        double most; // largest share of the screen it may redraw
    } steps[] = {
        {"countdown", -100, -100, 1000, 0, 0.05},
        {"hover", 1154, 206, 16, 0, 0.10},
        {"next question", 1154, 206, 16, 3, 1.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        scene->session()->select_question(s.question);
        frame(*scene, s.x, s.y, s.ms);
        frame(*scene, s.x, s.y, 1); // hover looks settle in the second frame
        regions = fast_.render(*ImGui::GetDrawData(), canvas(kept, false));
        EXPECT_FALSE(regions.empty());
        std::int64_t area = 0;
        for (const platform::PixelRect& r : regions) {
            area += static_cast<std::int64_t>(r.width) * r.height;
            EXPECT_GE(r.x, 0);
            EXPECT_LE(r.x + r.width, W);
            EXPECT_LE(r.y + r.height, H);
        }
        EXPECT_LE(static_cast<double>(area), s.most * W * H);
        EXPECT_TRUE(kept == full_of_this_frame());
    }

    // After the window system lost the picture, or with a new atlas, everything is drawn.
    frame(*scene, 1154, 206, 1);
    fast_.invalidate();
    regions = fast_.render(*ImGui::GetDrawData(), canvas(kept, false));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0], (platform::PixelRect{0, 0, W, H}));
    EXPECT_TRUE(fast_.render(*ImGui::GetDrawData(), canvas(kept, false)).empty());
    regions = fast_.render(*ImGui::GetDrawData(), canvas(kept, true));
    EXPECT_EQ(regions.size(), 1u);
}

} // namespace
} // namespace tavrosel::testing
