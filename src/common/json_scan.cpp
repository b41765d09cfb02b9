#include "common/json_scan.h"

namespace tavrosel::json {

std::optional<std::string_view> extract_json_array(std::string_view text) {
    const size_t start = text.find('[');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i; // the escaped character can be a quote
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
            if (depth == 0) {
                return text.substr(start, i - start + 1);
            }
        }
    }
    return std::nullopt;
}

} // namespace tavrosel::json
