// Google Form pages: any page either parses into a model or is refused with a message; building a
// submission from the parsed model with arbitrary answers never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json_scan.h"
#include "gform/google_form_parser.h"
#include "gform/google_form_submission.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    (void)tavrosel::json::extract_json_array(page);
    auto model = tavrosel::gform::parse_google_form(
        page, "https://docs.google.com/forms/d/e/x/viewform?usp=sf_link");
    if (model.ok()) {
        tavrosel::gform::GoogleFormAnswers answers;
        for (const auto& item : model->items) {
            answers[item.entry_name] = "x";
        }
        (void)tavrosel::gform::build_google_form_submission(*model, answers);
    }
    return 0;
}
