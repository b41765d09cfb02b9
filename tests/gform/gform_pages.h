#pragma once

// Small form pages built to the rules the parser reads, and the sample pages on disk.

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tavrosel::gform::testing {

inline const char* const VIEW_URL =
    "https://docs.google.com/forms/d/e/1FAIpQLSTEST/viewform?usp=sf_link";
inline const char* const RESPONSE_URL =
    "https://docs.google.com/forms/d/e/1FAIpQLSTEST/formResponse";

// A page in the shape of Google's: jsaction attributes before the form, the form element, the
// hidden fbzx input and the definition script. `head` and `body` are put in as they stand.
inline std::string form_page(const std::string& definition, const std::string& body = "",
                             const std::string& action = RESPONSE_URL,
                             const std::string& fbzx = "-123456789") {
    std::string page = "<!DOCTYPE html><html><head><title>Form</title></head>"
                       "<body jsaction=\"rcuQ6b:npT2md; click:KjsqPd;\"><div jsaction=\"JIbuQc\">";
    if (!action.empty()) {
        page += "<form action=\"" + action + "\" method=\"POST\">";
    }
    page += body;
    if (!fbzx.empty()) {
        page += "<input type=\"hidden\" name=\"fbzx\" value=\"" + fbzx + "\">";
    }
    page +=
        "</form></div><script type=\"text/javascript\" nonce=\"x\">var FB_PUBLIC_LOAD_DATA_ = " +
        definition + "\n;</script></body></html>";
    return page;
}

// A definition: root = [null, M, "/forms", root3], M = [description, items, ..., M[8] title,
// 49, M[10] settings].
inline std::string definition(const std::string& items, const std::string& title = "\"Ujian\"",
                              const std::string& settings = "[null,null,null,null,0]",
                              const std::string& root3 = "\"root3\"") {
    return "[null,[\"Deskripsi\"," + items + ",null,null,null,[0,0],null,[1,\"\"]," + title +
           ",49," + settings + "],\"/forms\"," + root3 + "]";
}

inline std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A bare definition (a JSON sample) wrapped into a page.
inline std::string page_around(const std::string& definition_json) {
    return "<html><script>var FB_PUBLIC_LOAD_DATA_ = " + definition_json + ";</script></html>";
}

} // namespace tavrosel::gform::testing
