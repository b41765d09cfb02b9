// CPU time of one frame of the home screen, drawn headlessly (no rendering): the median over
// 1,000 frames, with the pointer moving across the screen so that hover looks change.

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/exam_app.h"
#include "common/clock.h"
#include "frame_timing.h"
#include "platform/fake/fake_platform.h"

namespace {

using namespace tavrosel;

class NullPersistence final : public app::Persistence {
public:
    Status save_config(const storage::AppConfig&) override { return Ok{}; }
    void log_activity(std::string_view, std::string_view) override {}
    void remove_active_session() override {}
};

void BM_HomeFrame(benchmark::State& state) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1120, 720);
    io.DeltaTime = 1.0f / 60.0f;

    ManualClock clock;
    platform::FakePlatform platform;
    app::ExamAppDeps deps;
    deps.config.zoom_scale = 1.05f;
    deps.platform = &platform;
    deps.clock = &clock;
    deps.persistence = std::make_unique<NullPersistence>();
    deps.pending_submissions = 1; // the resend card too
    app::ExamApp exam(std::move(deps));

    bench::time_frames(state, exam, clock, [](int) {});
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_HomeFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
