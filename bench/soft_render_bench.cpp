// Time of the CPU renderer (ui/soft_renderer.h) drawing the real home screen and CBT player at
// 1366 × 768: a whole frame (the first one, or after the window lost its picture) and the frames
// that change part of the screen (the pointer moving between two widgets, whose hover looks
// change, or the countdown ticking). median_ms, p90_ms and max_ms time SoftRenderer::render over
// FRAMES frames; frame_median_ms and frame_p90_ms the application's ImGui frame and the render
// together (what a frame of the CPU path costs before it is presented); redrawn_share is the
// share of the screen drawn again.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include "testing/screen_scene.h"
#include "ui/soft_renderer.h"

namespace {

using namespace tavrosel;

constexpr int WIDTH = 1366;
constexpr int HEIGHT = 768;
constexpr int FRAMES = 300;

enum class Change {
    Everything, // the whole frame is drawn every time
    Hover,      // the pointer moves between two widgets every frame
    Countdown,  // a second passes every frame, the pointer stays off the window
};

struct Pointer {
    float x;
    float y;
};

// Runs `scene` under its own ImGui context and times the renders.
void time_renders(benchmark::State& state, std::unique_ptr<testing::ScreenScene> scene,
                  Change change, Pointer a, Pointer b) {
    ui::SoftRenderer renderer(ui::SoftRendererOptions{ImVec4(0.06f, 0.09f, 0.16f, 1.0f), true});
    ui::SoftRenderer::install(ImGui::GetIO());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT);
    const auto frame = [&](Pointer p, int ms) {
        scene->frame(p.x, p.y, ms, [&](bool rebaked) {
            if (rebaked) {
                renderer.set_font_atlas(*ImGui::GetIO().Fonts);
            }
        });
    };
    // ImGui lays a new window out over its first frames; the first render draws everything.
    for (int i = 0; i < 3; ++i) {
        frame(a, 16);
    }
    (void)renderer.render(*ImGui::GetDrawData(), {pixels.data(), WIDTH, HEIGHT, WIDTH, true});

    std::vector<double> render_ms;
    std::vector<double> frame_ms;
    render_ms.reserve(FRAMES);
    frame_ms.reserve(FRAMES);
    double changed = 0;
    for (auto _ : state) {
        render_ms.clear();
        frame_ms.clear();
        changed = 0;
        for (int i = 0; i < FRAMES; ++i) {
            const auto start = std::chrono::steady_clock::now();
            switch (change) {
            case Change::Everything:
                frame(a, 16);
                renderer.invalidate();
                break;
            case Change::Hover:
                frame(i % 2 == 0 ? b : a, 16);
                break;
            case Change::Countdown:
                frame(a, 1000);
                break;
            }
            const platform::Canvas canvas{pixels.data(), WIDTH, HEIGHT, WIDTH, false};
            const auto drawn = std::chrono::steady_clock::now();
            const auto regions = renderer.render(*ImGui::GetDrawData(), canvas);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(regions.data());
            render_ms.push_back(std::chrono::duration<double, std::milli>(end - drawn).count());
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            changed += static_cast<double>(renderer.stats().changed_pixels) / (WIDTH * HEIGHT);
        }
        std::sort(render_ms.begin(), render_ms.end());
        std::sort(frame_ms.begin(), frame_ms.end());
        state.SetIterationTime(render_ms[FRAMES / 2] / 1000.0);
    }
    state.counters["median_ms"] = render_ms[FRAMES / 2];
    state.counters["p90_ms"] = render_ms[FRAMES * 9 / 10];
    state.counters["max_ms"] = render_ms.back();
    // The ImGui frame (the application's frame code) and the render together.
    state.counters["frame_median_ms"] = frame_ms[FRAMES / 2];
    state.counters["frame_p90_ms"] = frame_ms[FRAMES * 9 / 10];
    state.counters["redrawn_share"] = changed / FRAMES;
    state.counters["triangles"] = renderer.stats().triangles;
    state.counters["rects"] =
        renderer.stats().solid_rects + renderer.stats().glyph_rects + renderer.stats().affine_rects;
}

class Context {
public:
    Context() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(WIDTH, HEIGHT);
    }
    ~Context() { ImGui::DestroyContext(ctx_); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

private:
    ImGuiContext* ctx_;
};

// The home screen's centre column; two tiles of the security card.
constexpr Pointer HOME_TILE_A{480, 275};
constexpr Pointer HOME_TILE_B{560, 275};
// The player's navigation grid: buttons 2 and 3.
constexpr Pointer PLAYER_NAV_A{1154, 206};
constexpr Pointer PLAYER_NAV_B{1206, 206};
constexpr Pointer OFF_WINDOW{-100, -100};

void BM_SoftHome(benchmark::State& state, Change change) {
    Context context;
    time_renders(state, testing::ScreenScene::home(), change,
                 change == Change::Hover ? HOME_TILE_A : OFF_WINDOW, HOME_TILE_B);
}

void BM_SoftPlayer(benchmark::State& state, Change change) {
    // Drafts are looked up in a data directory of the benchmark's own.
    const auto data = std::filesystem::temp_directory_path() /
                      ("tavrosel-soft-bench-" + std::to_string(::getpid()));
    ::setenv("LOCALAPPDATA", data.c_str(), 1);
    {
        Context context;
        time_renders(state, testing::ScreenScene::player(100), change,
                     change == Change::Hover ? PLAYER_NAV_A : OFF_WINDOW, PLAYER_NAV_B);
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}

BENCHMARK_CAPTURE(BM_SoftHome, full, Change::Everything)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoftHome, hover, Change::Hover)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoftPlayer, full, Change::Everything)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoftPlayer, hover, Change::Hover)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoftPlayer, countdown, Change::Countdown)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
