#include "commands.h"
#include "common/text.h"
#include "entry/qr_decoder.h"
#include "entry_explain.h"

namespace tavrosel::tool {

int run_qr_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1 || args[0].empty()) {
        return usage_error("qr", err);
    }
    const auto result = entry::read_qr_file(args[0]);
    json::Json j = json::Json::object();
    j["file"] = text::decode_utf8_lossy(args[0]);
    if (!result.ok()) {
        j["text"] = nullptr;
        j["message"] = text::decode_utf8_lossy(result.message());
        out << json::dump_indented(j) << '\n';
        return EXIT_FAILED;
    }
    j["text"] = result.value();
    j["message"] = nullptr;
    // What the dialog does next: the text goes to the entry submission like a typed one.
    j["entry"] = explain_entry(result.value());
    out << json::dump_indented(j) << '\n';
    return EXIT_OK;
}

} // namespace tavrosel::tool
