#pragma once

// The real application frame on the home screen or in the CBT player, drawn into the current
// ImGui context and rendered (ImGui::Render), for the renderer comparison and its benchmark: an
// ExamApp on the fake platform and a manual clock, nothing written anywhere; its server client
// points at a closed loopback port, so a probe the frame starts fails at once. The caller makes the
// ImGui context (with the display size it wants) and, for the player, points LOCALAPPDATA at a
// folder of its own, where drafts are looked up.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <imgui.h>

#include "api/api_client.h"
#include "app/exam_app.h"
#include "cbt/cbt_session.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "platform/fake/fake_platform.h"

namespace tavrosel::testing {

// What a scene's ExamApp is built from, for the scenes here and the frame benchmarks: the real
// runtime and a real server client at a closed loopback port (a probe the frame starts fails at
// once), `platform` at 09:05, `clock`, a persistence that writes nothing, zoom 1.05.
inline app::ExamAppDeps scene_app_deps(Runtime& runtime, platform::FakePlatform& platform,
                                       ManualClock& clock) {
    class NullPersistence final : public app::Persistence {
    public:
        Status save_config(const storage::AppConfig&) override { return Ok{}; }
        void log_activity(std::string_view, std::string_view) override {}
        void remove_active_session() override {}
    };
    platform.time = {9, 5};
    app::ExamAppDeps deps;
    deps.config.zoom_scale = 1.05f;
    deps.config.base_url = "http://127.0.0.1:9";
    deps.runtime = &runtime;
    deps.api_client = std::make_shared<const api::ApiClient>(
        std::move(api::ApiClient::create(runtime.context(), deps.config.base_url)).value());
    deps.platform = &platform;
    deps.clock = &clock;
    deps.persistence = std::make_unique<NullPersistence>();
    return deps;
}

class ScreenScene {
public:
    // The home screen with the resend card showing.
    static std::unique_ptr<ScreenScene> home() {
        return std::unique_ptr<ScreenScene>(new ScreenScene());
    }

    // The CBT player on a `questions`-question exam of every answer type.
    static std::unique_ptr<ScreenScene> player(std::size_t questions) {
        auto scene = std::unique_ptr<ScreenScene>(new ScreenScene());
        scene->app_->screen = app::CbtExam{cbt::CbtSession::open(
            sample_exam(questions), scene->clock_.now(), scene->clock_.unix_ms() / 1000)};
        return scene;
    }

    // One frame with the pointer at (x, y), `ms` milliseconds after the last one; its draw data
    // (ImGui::GetDrawData) stays valid until the next frame. `prepare(rebaked)` runs right before
    // ImGui::NewFrame, `rebaked` telling that the font atlas was baked anew for this frame: the
    // renderer takes the atlas's texture there.
    template <typename Prepare> void frame(float x, float y, int ms, Prepare&& prepare) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.DeltaTime = static_cast<float>(ms) / 1000.0f;
        clock_.advance(std::chrono::milliseconds(ms));
        prepare(app_->before_new_frame());
        ImGui::NewFrame();
        app_->frame();
        ImGui::Render();
    }

    [[nodiscard]] cbt::CbtSession* session() {
        auto* exam = std::get_if<app::CbtExam>(&app_->screen);
        return exam != nullptr && exam->session ? &*exam->session : nullptr;
    }

    static api::CbtExamPayload sample_exam(std::size_t count) {
        static const char* const TYPES[] = {"pg",          "mcma",  "kategori",
                                            "menjodohkan", "isian", "esai"};
        api::CbtExamPayload p;
        p.success = true;
        p.bank.title = "Penilaian Akhir Semester Matematika";
        p.token = "UJI-100";
        p.nama = "Adi Nugroho";
        p.kelas = "X TKJ 1";
        p.nisn = "0091200101";
        p.remaining_seconds = 5400;
        for (std::size_t i = 0; i < count; ++i) {
            api::CbtQuestion q;
            q.id = static_cast<std::int64_t>(i + 1);
            q.number = i + 1;
            q.question_type = TYPES[i % 6];
            q.question_text = "Perhatikan pernyataan berikut dan tentukan jawaban yang paling "
                              "tepat untuk soal nomor " +
                              std::to_string(i + 1) + ".";
            if (i % 4 == 0) {
                q.stimulus_text = "Bacaan: koperasi sekolah menjual 40 buku tulis seharga Rp3.500.";
            }
            for (const char* key : {"A", "B", "C", "D", "E"}) {
                q.options.choices.push_back(
                    json::Json{{"key", key}, {"id", key}, {"text", std::string("Pilihan ") + key}});
            }
            q.options.statements = {{"s1", "Pernyataan pertama."}, {"s2", "Pernyataan kedua."}};
            q.options.premises = {{"p1", "Premis pertama"}, {"p2", "Premis kedua"}};
            p.questions.push_back(std::move(q));
        }
        p.total_questions = count;
        return p;
    }

private:
    ScreenScene() {
        app::ExamAppDeps deps = scene_app_deps(*runtime_, platform_, clock_);
        deps.pending_submissions = 1;
        app_ = std::make_unique<app::ExamApp>(std::move(deps));
    }

    std::unique_ptr<Runtime> runtime_ = std::move(Runtime::start()).value();
    ManualClock clock_;
    platform::FakePlatform platform_;
    std::unique_ptr<app::ExamApp> app_;
};

} // namespace tavrosel::testing
