// Pages the exam server may send instead of JSON: the CBT player page whose script holds the
// questions (the exam load's fallback) and the hub page with its links. Both readers take any
// bytes; what they find is then used as the app would use it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/cbt_protocol.h"
#include "api/cbt_records.h"
#include "entry/entry_input.h"
#include "entry/hub_task.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrosel;
    const std::string_view page(reinterpret_cast<const char*>(data), size);

    if (auto exam = api::exam_from_player_page(page, "uts-mtk-10")) {
        for (const auto& q : exam->questions) {
            (void)api::cbt_choices(q.options.choices);
            (void)api::cbt_pair_options(q.options.choices);
        }
    }

    const std::string body(page);
    for (const char* final_url :
         {"https://ujian.sekolah.example/hub/choose/HUBXII", "https://ujian.sekolah.example/x"}) {
        auto hub = entry::read_hub_response("HUBXII", final_url, body);
        if (!hub) {
            continue;
        }
        for (const auto& link : hub->links) {
            // A link is opened as an entry target.
            (void)entry::classify_exam_url(link.url, hub->code);
        }
    }
    return 0;
}
