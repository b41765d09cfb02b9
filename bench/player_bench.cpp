// CPU time of one frame of the CBT exam player, drawn headlessly (no rendering): the median over
// 1,000 frames of the application frame, with the pointer moving. BM_PlayerFrame/N: an exam of N
// questions, the shown question changing every ten frames so that every answer type is drawn.
// BM_LongTextFrame: one question of 2 MiB of text, scrolled to its middle. Both also report the
// vertices of one rendered frame.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "app/exam_app.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "frame_timing.h"
#include "platform/fake/fake_platform.h"
#include "testing/screen_scene.h"

namespace {

using namespace tavrosel;

// The renderer benches' sample exam: every answer type in turn.
api::CbtExamPayload exam_of(size_t count) { return testing::ScreenScene::sample_exam(count); }

// An exam app on the fake platform showing `payload`, in a context of its own.
struct PlayerRig {
    std::filesystem::path data;
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    ManualClock clock;
    platform::FakePlatform platform;
    std::unique_ptr<app::ExamApp> exam;

    explicit PlayerRig(api::CbtExamPayload payload) {
        // Drafts are looked up in a data directory of the benchmark's own.
        data = std::filesystem::temp_directory_path() /
               ("tavrosel-player-bench-" + std::to_string(::getpid()));
        ::setenv("LOCALAPPDATA", data.c_str(), 1);
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1120, 720);
        io.DeltaTime = 1.0f / 60.0f;
        // So that the frames before the grid drew only its visible rows can be rendered at all.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        exam = std::make_unique<app::ExamApp>(testing::scene_app_deps(*runtime, platform, clock));
        exam->screen = app::CbtExam{
            cbt::CbtSession::open(std::move(payload), clock.now(), clock.unix_ms() / 1000)};
    }
    ~PlayerRig() {
        exam.reset();
        ImGui::DestroyContext(ctx);
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;
    cbt::CbtSession& session() { return *std::get<app::CbtExam>(exam->screen).session; }
};

void BM_PlayerFrame(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    PlayerRig rig(exam_of(count));
    cbt::CbtSession& session = rig.session();
    bench::time_frames(state, *rig.exam, rig.clock, [&](int i) {
        session.select_question(static_cast<size_t>(i / 10) % count);
    });
    state.counters["vertices"] = bench::frame_vertices(*rig.exam);
}
BENCHMARK(BM_PlayerFrame)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_LongTextFrame(benchmark::State& state) {
    api::CbtExamPayload payload = exam_of(1);
    std::string& text = payload.questions[0].question_text;
    text.clear();
    for (int n = 0; text.size() < (2u << 20); ++n) {
        text += "Paragraf " + std::to_string(n) +
                ": koperasi sekolah menjual buku tulis, pensil dan seragam kepada siswa dengan "
                "harga yang terjangkau, dan keuntungannya dibagikan kepada anggota.\n";
    }
    PlayerRig rig(std::move(payload));
    // The scroll range is known from the second frame on.
    (void)bench::frame_vertices(*rig.exam);
    (void)bench::frame_vertices(*rig.exam);
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        // The area itself, not the windows inside it.
        if (std::string_view(w->Name).find("cbt_question_area") != std::string_view::npos) {
            ImGui::SetScrollY(w, w->ScrollMax.y / 2);
            state.counters["scroll_px"] = w->ScrollMax.y / 2;
            break;
        }
    }
    bench::time_frames(state, *rig.exam, rig.clock, [](int) {});
    state.counters["vertices"] = bench::frame_vertices(*rig.exam);
}
BENCHMARK(BM_LongTextFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
