#pragma once

// Times the real frame of an ExamApp drawn headlessly: FRAMES frames with the mouse moving and the
// injected clock advancing 16 ms a frame; reports median, p90 and max in milliseconds.

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/exam_app.h"
#include "common/clock.h"

namespace tavrosel::bench {

inline constexpr int FRAMES = 1000;

// `before_frame(i)` runs untimed before frame i.
template <typename BeforeFrame>
void time_frames(benchmark::State& state, app::ExamApp& exam, ManualClock& clock,
                 BeforeFrame&& before_frame) {
    ImGuiIO& io = ImGui::GetIO();
    std::vector<double> frame_ms;
    frame_ms.reserve(FRAMES);
    for (auto _ : state) {
        frame_ms.clear();
        for (int i = 0; i < FRAMES; ++i) {
            io.MousePos =
                ImVec2(static_cast<float>((i * 7) % 1120), static_cast<float>((i * 3) % 720));
            clock.advance(std::chrono::milliseconds(16));
            before_frame(i);
            const auto start = std::chrono::steady_clock::now();
            exam.before_new_frame();
            ImGui::NewFrame();
            exam.frame();
            ImGui::EndFrame();
            const auto end = std::chrono::steady_clock::now();
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(frame_ms.begin(), frame_ms.end());
        state.SetIterationTime(frame_ms[FRAMES / 2] / 1000.0);
    }
    state.counters["median_ms"] = frame_ms[FRAMES / 2];
    state.counters["p90_ms"] = frame_ms[FRAMES * 9 / 10];
    state.counters["max_ms"] = frame_ms.back();
}

// Vertices of one more frame of `exam`, rendered to draw data (nothing is drawn).
inline int frame_vertices(app::ExamApp& exam) {
    exam.before_new_frame();
    ImGui::NewFrame();
    exam.frame();
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
}

} // namespace tavrosel::bench
