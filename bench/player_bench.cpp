// CPU time of one frame of the CBT exam player with a 100-question exam, drawn headlessly (no
// rendering): the median over 1,000 frames of the application frame, with the pointer moving
// and the shown question changing every ten frames so that every answer type is drawn.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include "app/exam_app.h"
#include "common/clock.h"
#include "frame_timing.h"
#include "platform/fake/fake_platform.h"

namespace {

using namespace tavrosel;

// Puts the application straight onto its exam screen with a generated 100-question session, then
// hands it to bench::time_frames, which runs and times the frames. Saving the configuration,
// logging and removing the active session are replaced by empty operations, so they add no disk
// work. Between frames a callback switches the shown question through a reference to the session
// that the screen holds. The environment variable for the data directory is set before the
// application and session exist, and the directory is removed at the end.
class NullPersistence final : public app::Persistence {
public:
    Status save_config(const storage::AppConfig&) override { return Ok{}; }
    void log_activity(std::string_view, std::string_view) override {}
    void remove_active_session() override {}
};

// Every question gets choices, statements and premises whatever its type, so the type can be
// assigned by index alone.
api::CbtExamPayload exam_of(size_t count) {
    static const char* TYPES[] = {"pg", "mcma", "kategori", "menjodohkan", "isian", "esai"};
    api::CbtExamPayload p;
    p.success = true;
    p.bank.title = "Penilaian Akhir Semester Matematika";
    p.token = "BENCH-100";
    p.nama = "Adi Nugroho";
    p.kelas = "X TKJ 1";
    p.nisn = "0091200101";
    p.remaining_seconds = 5400;
    for (size_t i = 0; i < count; ++i) {
        api::CbtQuestion q;
        q.id = static_cast<std::int64_t>(i + 1);
        q.number = i + 1;
        q.question_type = TYPES[i % 6];
        q.question_text = "Perhatikan pernyataan berikut dan tentukan jawaban yang paling tepat "
                          "untuk soal nomor " +
                          std::to_string(i + 1) + ".";
        // Only even indices match, so the stimulus appears with "pg", "kategori" and "isian"
        // (index 0, 8 and 4) and never with the other three types.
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

void BM_PlayerFrame(benchmark::State& state) {
    // Drafts are looked up in a data directory of the benchmark's own.
    const auto data = std::filesystem::temp_directory_path() /
                      ("tavrosel-player-bench-" + std::to_string(::getpid()));
    ::setenv("LOCALAPPDATA", data.c_str(), 1);

    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name stops ImGui from loading or saving its settings file, so no earlier window
    // layout affects the run.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1120, 720);
    io.DeltaTime = 1.0f / 60.0f;

    ManualClock clock;
    platform::FakePlatform platform;
    app::ExamAppDeps deps;
    deps.config.zoom_scale = 1.05f;
    // The application gets plain pointers to platform and clock, so both are declared before it
    // and outlive it.
    deps.platform = &platform;
    deps.clock = &clock;
    deps.persistence = std::make_unique<NullPersistence>();
    app::ExamApp exam(std::move(deps));
    exam.screen =
        app::CbtExam{cbt::CbtSession::open(exam_of(100), clock.now(), clock.unix_ms() / 1000)};
    // Valid only while exam.screen holds this CbtExam; assigning another screen would leave the
    // reference dangling.
    cbt::CbtSession& session = *std::get<app::CbtExam>(exam.screen).session;

    // Frame 257 passes 25. The 1000 frames cover 0 to 99 once, and the modulo keeps the value in
    // range if FRAMES grows.
    bench::time_frames(state, exam, clock,
                       [&](int i) { session.select_question(static_cast<size_t>(i / 10) % 100); });
    ImGui::DestroyContext(ctx);
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing.
    std::filesystem::remove_all(data, ec);
}
// One iteration is enough because it already covers all the frames, and its manual time is their
// median.
BENCHMARK(BM_PlayerFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
