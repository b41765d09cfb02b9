// The X11 presenter on a real window under Xvfb, both ways (shared memory and copies): what it
// puts is what the window shows, read back from the X server; a region presented alone changes
// those pixels only; the canvas keeps its pixels between frames of one size.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "platform/frame_presenter.h"
#include "x11_readback.h"

namespace tavrosel::platform {
namespace {

// Runs one scenario once for each Way, then checks that opening without a window is refused. The
// fixture creates the window; the test opens a presenter on it, paints the canvas it hands out,
// presents rectangles and compares a read-back with the colour functions. The steps build on one
// another: the second frame relies on the first one's pixels, both in the canvas and on the
// screen.
constexpr int W = 96;
constexpr int H = 64;

struct Way {
    const char* name;
    bool allow_shared_memory;
    PresentMethod expected;
};

class FramePresenterTest : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        // A skip in SetUp leaves out the test body, but TearDown still runs, hence its null check
        // on window_.
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display (this program runs under Xvfb from ctest)";
        }
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        glfwDefaultWindowHints(); // hints outlive the windows they were set for
        // GLFW makes no OpenGL context for this window, so the presenter alone draws into it.
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        window_ = glfwCreateWindow(W, H, "presenter", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        glfwPollEvents();
    }

    void TearDown() override {
        // The presenter was opened on this window, so it goes first, while the window still
        // exists.
        presenter_.reset();
        if (window_ != nullptr) {
            glfwDestroyWindow(window_);
        }
    }

    [[nodiscard]] std::vector<std::uint32_t> shown() const {
        return testing::window_pixels(window_, W, H);
    }

    static void paint(const Canvas& c, std::uint32_t (*colour)(int, int)) {
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // The stride counts pixels and may exceed the width, so rows are found through it
                // and any padding is left alone.
                c.pixels[y * c.stride + x] = colour(x, y);
            }
        }
    }

    GLFWwindow* window_ = nullptr;
    std::unique_ptr<FramePresenter> presenter_;
};

// No channel overflows at this size: the largest values are 190 for x * 2, 189 for y * 3 and 158
// for x + y. Pixel (7, 5) gives 0xff0e0f0c.
std::uint32_t pattern_a(int x, int y) {
    return 0xff000000u |
           static_cast<std::uint32_t>((x * 2) << 16 | (y * 3) << 8 | ((x + y) & 0xff));
}
// Flips each colour bit and keeps the alpha, so every pixel differs from pattern_a and a stale or
// stray one shows up.
std::uint32_t pattern_b(int x, int y) { return 0xff000000u | (pattern_a(x, y) ^ 0x00ffffffu); }

TEST_P(FramePresenterTest, ShowsTheCanvasAndOnlyThePresentedRegions) {
    const Way way = GetParam();
    auto opened = open_frame_presenter(window_, PresenterOptions{way.allow_shared_memory});
    ASSERT_TRUE(opened) << opened.message();
    presenter_ = std::move(opened.value());
    // Both ways should show the same pixels, so without this check a run that used the other
    // method could pass unnoticed.
    EXPECT_EQ(presenter_->method(), way.expected);

    auto first = presenter_->canvas(W, H);
    ASSERT_TRUE(first) << first.message();
    EXPECT_TRUE(first->fresh);
    EXPECT_GE(first->stride, W);
    paint(*first, pattern_a);
    const PixelRect all{0, 0, W, H};
    ASSERT_TRUE(presenter_->present({&all, 1}));
    std::vector<std::uint32_t> window = shown();
    // The read-back is empty when it fails; stopping here keeps the loop from indexing past its
    // end.
    ASSERT_EQ(window.size(), static_cast<std::size_t>(W * H));
    for (int i = 0; i < W * H; ++i) {
        ASSERT_EQ(window[static_cast<std::size_t>(i)], pattern_a(i % W, i / W) & 0xffffff)
            << "pixel " << i % W << "," << i / W;
    }

    // Same size: the same pixels, not fresh. The whole canvas changes, two regions are sent (one
    // reaching past the edge).
    auto second = presenter_->canvas(W, H);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->fresh);
    EXPECT_EQ(second->pixels, first->pixels);
    EXPECT_EQ(second->pixels[5 * second->stride + 7], pattern_a(7, 5));
    paint(*second, pattern_b);
    // The first covers x 10 to 29 and y 8 to 19. The second is visible for x 80 to 95 and y 50 to
    // 63 only.
    const PixelRect regions[] = {{10, 8, 20, 12}, {80, 50, 40, 40}};
    ASSERT_TRUE(presenter_->present(regions));
    window = shown();
    const auto inside = [&](int x, int y) {
        for (const PixelRect& r : regions) {
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < W * H; ++i) {
        const int x = i % W;
        const int y = i / W;
        // The canvas holds pattern_b everywhere by now, so pattern_a outside the regions proves
        // that the rest was not sent. The mask drops the alpha, which the read-back lacks.
        const std::uint32_t want = (inside(x, y) ? pattern_b(x, y) : pattern_a(x, y)) & 0xffffff;
        ASSERT_EQ(window[static_cast<std::size_t>(i)], want) << "pixel " << x << "," << y;
    }

    // Another size: a fresh canvas.
    auto third = presenter_->canvas(W / 2, H / 2);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->fresh);
    EXPECT_EQ(third->width, W / 2);
    // A zero width gives an error result, not an empty canvas.
    EXPECT_FALSE(presenter_->canvas(0, H));
}

INSTANTIATE_TEST_SUITE_P(Ways, FramePresenterTest,
                         ::testing::Values(Way{"SharedMemory", true, PresentMethod::SharedMemory},
                                           Way{"Copy", false, PresentMethod::Copy}),
                         [](const auto& way) { return std::string(way.param.name); });

// Uses no fixture and no display check, so it also runs where the tests above are skipped.
TEST(FramePresenterOpenTest, RefusesAMissingWindow) {
    const auto opened = open_frame_presenter(nullptr);
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.message().empty());
}

} // namespace
} // namespace tavrosel::platform
