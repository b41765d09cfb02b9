// Autosave cost per answer change: the change itself plus the draft written and flushed to disk
// (serialise, temporary file, fsync, rename), as the exam screen does once per changed frame.
// Reports the median and 99th percentile of single changes as counters (microseconds).

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "cbt/cbt_session.h"
#include "testing/scoped_env.h"

namespace {

using namespace tavrosel;

// Builds an exam whose questions cycle through five answer types, gives each question an answer
// and saves once outside the measurement. The timed loop then answers the first question with
// alternating letters and saves again, with both calls inside one time span. Each span goes into a
// sample list, which is sorted after the loop to read off the percentiles. A save that reports
// nothing written ends the run, since its time would not include the disk work.
api::CbtExamPayload exam_with(size_t questions) {
    api::CbtExamPayload p;
    p.success = true;
    p.token = "BENCH";
    p.nisn = "0012345";
    p.remaining_seconds = 5400;
    const char* types[] = {"pg", "mcma", "kategori", "isian", "esai"};
    for (size_t i = 0; i < questions; ++i) {
        api::CbtQuestion q;
        q.id = static_cast<std::int64_t>(i + 1);
        q.number = i + 1;
        q.question_type = types[i % 5];
        p.questions.push_back(q);
    }
    return p;
}

// One answer per question, so each save writes a full map.
void answer_all(cbt::CbtSession& s) {
    for (const auto& q : s.payload().questions) {
        // Ids start at 1 while the type table starts at 0, so the cases line up with exam_with: id
        // 1 is "pg", id 4 is "isian", and id 5 gives 0 and lands in default as "esai". Reordering
        // the table means reordering these cases.
        switch (q.id % 5) {
        case 1:
            s.choose_single(q, "B");
            break;
        case 2:
            s.toggle_multi(q, "A");
            s.toggle_multi(q, "C");
            break;
        case 3:
            s.decide_statement(q, "s1", true);
            s.decide_statement(q, "s2", false);
            break;
        case 4:
            s.type_text(q, "12 cm");
            break;
        default:
            s.type_text(q, "Jawaban uraian yang cukup panjang tentang fotosintesis pada tumbuhan "
                           "hijau, dengan klorofil dan cahaya matahari.");
        }
    }
}

void BM_AutosavePerChange(benchmark::State& state) {
    // Declared before the session, so it is destroyed after it.
    testing::IsolatedDirs dirs;
    auto s = cbt::CbtSession::open(exam_with(static_cast<size_t>(state.range(0))), cbt::Instant{},
                                   1700000000);
    answer_all(s);
    (void)s.save_draft_if_changed(cbt::Instant{}, 1);
    // Question 1 is of type "pg", the type answer_all also answers with choose_single.
    const auto& first = s.payload().questions.front();
    std::vector<double> samples;
    samples.reserve(4096);
    bool flip = false;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.choose_single(first, flip ? "A" : "B");
        const bool saved = s.save_draft_if_changed(cbt::Instant{}, 2);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(saved);
        if (!saved) {
            state.SkipWithError("draft not written");
            break;
        }
        flip = !flip;
        samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    // Nothing is sampled when the first save fails, and samples.size() - 1 below would wrap around
    // on an empty vector.
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        // Picks an element by rank without interpolation: with 1000 samples, 0.50 reads index 500
        // and 0.99 reads index 990. The min keeps a q of 1.0 on the last element.
        return samples[std::min(samples.size() - 1,
                                static_cast<size_t>(q * static_cast<double>(samples.size())))];
    };
    state.counters["median_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}
// The argument is the number of questions, and so the number of answers held in the draft being
// written.
BENCHMARK(BM_AutosavePerChange)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
