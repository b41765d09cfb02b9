// CPU time of one frame of the home screen, drawn headlessly (no rendering): the median over
// 1,000 frames, with the pointer moving across the screen so that hover looks change.

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/exam_app.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "frame_timing.h"
#include "platform/fake/fake_platform.h"
#include "testing/screen_scene.h"

namespace {

using namespace tavrosel;

void BM_HomeFrame(benchmark::State& state) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1120, 720);
    io.DeltaTime = 1.0f / 60.0f;

    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    ManualClock clock;
    platform::FakePlatform platform;
    app::ExamAppDeps deps = testing::scene_app_deps(*runtime, platform, clock);
    deps.pending_submissions = 1; // the resend card too
    app::ExamApp exam(std::move(deps));

    bench::time_frames(state, exam, clock, [](int) {});
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_HomeFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
