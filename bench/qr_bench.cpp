// QR picture reading over the shared sample pictures: the time from file bytes to text (picture
// decoding, grey conversion, symbol search and decoding, and the finder check when nothing is
// read), per picture. Prints a summary (median and maximum over the pictures, share decoded),
// then runs one Google Benchmark per picture.
//
//   qr_bench [SAMPLES_DIR] [benchmark flags]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "entry/qr_decoder.h"

namespace {

namespace fs = std::filesystem;

// Loads the pictures of one directory into memory, so that disk reads stay out of the timings. The
// same list is used twice: print_summary times each picture a few times and prints totals, then
// main registers one benchmark per picture. The registered benchmarks refer to the loaded samples
// rather than copying them, so the list must stay unchanged until they have run.
struct Sample {
    std::string name;
    std::string bytes;
};

// Looks at the given directory only, not at subdirectories. Directory iteration has no defined
// order, so sorting by name keeps the output and the benchmark order stable between runs.
std::vector<Sample> load_samples(const fs::path& dir) {
    std::vector<Sample> samples;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        // The comparison is case-sensitive, so "a.PNG" is skipped, as is "a.jpeg".
        if (ext != ".png" && ext != ".jpg" && ext != ".bmp") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        samples.push_back({entry.path().filename().string(), bytes.str()});
    }
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.name < b.name; });
    return samples;
}

// Takes a copy, so the caller's order survives the sort. An even count averages the middle two: 1,
// 2, 4, 9 gives 3. The input must not be empty, because n / 2 - 1 would wrap around.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Needs at least one sample, for both the percentage and the overall median; main returns before
// the call when there are none.
void print_summary(const std::vector<Sample>& samples) {
    constexpr int RUNS = 5;
    std::vector<double> per_picture;
    int decoded = 0;
    std::string slowest;
    double slowest_ms = 0;
    for (const auto& s : samples) {
        std::vector<double> runs;
        bool ok = false;
        for (int i = 0; i < RUNS; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const auto result = tavrosel::entry::read_qr_bytes(s.bytes);
            const auto end = std::chrono::steady_clock::now();
            runs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            // Keeps the outcome of the last run only. Pictures that fail to decode still count in
            // the times.
            ok = result.ok();
        }
        const double ms = median(runs);
        per_picture.push_back(ms);
        decoded += ok ? 1 : 0;
        // On a tie the earlier name stays, since only a strictly larger time replaces it.
        if (ms > slowest_ms) {
            slowest_ms = ms;
            slowest = s.name;
        }
    }
    std::printf("pictures: %zu, decoded: %d (%.1f %%)\n", samples.size(), decoded,
                100.0 * decoded / static_cast<double>(samples.size()));
    std::printf("time per picture (median of %d runs each): median %.2f ms, max %.2f ms (%s)\n",
                RUNS, median(per_picture), slowest_ms, slowest.c_str());
}

} // namespace

int main(int argc, char** argv) {
#ifdef TAVROSEL_SHARED_DIR
    fs::path dir = fs::path(TAVROSEL_SHARED_DIR) / "qr-samples";
#else
    fs::path dir = "qr-samples";
#endif
    // A first argument without a leading dash is the directory. With "qr_bench pics --flag", argc
    // drops from 3 to 2 and the library sees "qr_bench --flag".
    if (argc > 1 && argv[1][0] != '-') {
        dir = argv[1];
        argv[1] = argv[0]; // the benchmark library reads its flags after the program name
        --argc;
        ++argv;
    }
    if (!fs::is_directory(dir)) {
        std::fprintf(stderr, "no QR samples in %s\n", dir.string().c_str());
        return 1;
    }
    // Static storage keeps the elements alive for the lambdas below, which capture them by
    // reference.
    static const std::vector<Sample> samples = load_samples(dir);
    if (samples.empty()) {
        std::fprintf(stderr, "no pictures in %s\n", dir.string().c_str());
        return 1;
    }
    // Runs before the library reads its flags, so a benchmark filter does not shorten the summary.
    print_summary(samples);

    for (const auto& s : samples) {
        benchmark::RegisterBenchmark(("read_qr_bytes/" + s.name).c_str(),
                                     [&s](benchmark::State& state) {
                                         for (auto _ : state) {
                                             auto r = tavrosel::entry::read_qr_bytes(s.bytes);
                                             benchmark::DoNotOptimize(r);
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
