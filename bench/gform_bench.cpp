// Parse time and throughput of the Google Form page parser over the captured pages and over a
// generated 2 MB page with 500 items.

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gform/gform_pages.h"
#include "gform/google_form_parser.h"

namespace {

using tavrosel::gform::parse_google_form;

const char* const PAGE_URL = "https://docs.google.com/forms/d/e/1FAIpQLSbench/viewform";

// 500 items of every answerable kind, grids and sections among them, with long descriptions and
// option lists, behind a page head of scripts as large as Google's; about 2 MB in all.
std::string generated_page() {
    const std::string description(1400, 'd');
    std::string items = "[";
    for (int i = 0; i < 500; ++i) {
        if (i > 0) {
            items += ",";
        }
        const int code = i % 25 == 24 ? 8 : (i % 7 == 6 ? 7 : i % 6);
        const std::string id = std::to_string(100000 + i);
        items += "[" + id + ",\"Pertanyaan nomor " + id + " dengan \\\"kutip\\\" [kurung]\",\"" +
                 description + "\"," + std::to_string(code);
        if (code == 8) {
            items += ",null,-2]";
            continue;
        }
        std::string options = "[";
        for (int o = 0; o < 6; ++o) {
            options += (o > 0 ? "," : "") + std::string("[\"Pilihan jawaban ") + std::to_string(o) +
                       "\",null,null,null,0]";
        }
        options += "]";
        items += ",[";
        const int rows = code == 7 ? 4 : 1;
        for (int r = 0; r < rows; ++r) {
            items += (r > 0 ? "," : "") + std::string("[") + std::to_string(900000 + i * 10 + r) +
                     "," + options + ",1,[\"Baris " + std::to_string(r) +
                     "\"],null,null,null,null,null,null,null,[" + (i % 2 == 0 ? "1" : "0") + "]]";
        }
        items += "],null,null,null,null,null,null,[null,\"Pertanyaan\"]]";
    }
    items += "]";
    std::string head;
    while (head.size() < 1100000) {
        head += "<div jsaction=\"click:KjsqPd; keydown:I481le;\" class=\"freebirdFormviewerViewItem"
                "sItemItem\" data-params=\"%.@.[1,&quot;x&quot;]\"><span>Lorem ipsum dolor sit "
                "amet</span></div><script nonce=\"n\">var _docs_flag = {\"a\":[1,2,3]};</script>\n";
    }
    return tavrosel::gform::testing::form_page(tavrosel::gform::testing::definition(items), head);
}

void run_parse(benchmark::State& state, const std::string& page) {
    for (auto _ : state) {
        auto model = parse_google_form(page, PAGE_URL);
        if (!model.ok()) {
            state.SkipWithError(model.message().c_str());
            break;
        }
        benchmark::DoNotOptimize(model);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
}

void register_file(const std::string& name, const std::string& path, bool bare_definition) {
    auto text = tavrosel::gform::testing::read_text(path);
    if (!text) {
        return;
    }
    std::string page = bare_definition ? tavrosel::gform::testing::page_around(*text) : *text;
    benchmark::RegisterBenchmark(("parse/" + name).c_str(), [page](benchmark::State& s) {
        run_parse(s, page);
    })->Unit(benchmark::kMillisecond);
}

// The repository's folder, from this file's own path (benchmarks get no fixture definitions).
std::filesystem::path repository_dir() {
    return std::filesystem::path(__FILE__).parent_path().parent_path();
}

} // namespace

int main(int argc, char** argv) {
    const std::string fixtures = (repository_dir() / "tests/fixtures/gform").string() + "/";
    register_file("sample-05.html", fixtures + "sample-05.html", false);
    register_file("sample-11.json", fixtures + "sample-11.json", true);
    // The unlicensed captures stay in the shared folder; measured when it is there. Sample 08 is
    // refused early (CAPTCHA) and would only measure the refusal, so it is left out.
    const std::string shared =
        (repository_dir().parent_path() / "shared/gform-samples").string() + "/";
    for (const char* name :
         {"sample-01.html", "sample-03.html", "sample-06.html", "sample-09.html"}) {
        register_file(name, shared + name, false);
    }
    const std::string generated = generated_page();
    benchmark::RegisterBenchmark("parse/generated_500_items", [&generated](benchmark::State& s) {
        run_parse(s, generated);
    })->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
