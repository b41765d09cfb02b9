// URLs, form encoding, HTML scraps and JSON cut out of pages. The first two bytes give the marker
// lengths for extract_between; the whole input is the text for everything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/html.h"
#include "common/json_scan.h"
#include "common/text.h"
#include "common/url.h"

namespace {

using namespace tavrosel;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // A query is appended only to text that parsed as a URL; the pairs hold a space, separators
    // and an empty name, which need encoding.
    if (auto parsed = url::parse_url(text)) {
        (void)parsed->port_or_default();
        (void)url::append_query(text, {{"a b", "c&d"}, {"", "="}});
    }
    const auto pairs = url::form_decode_pairs(text);
    (void)url::form_encode_pairs(pairs);
    // The expected value is the lossy UTF-8 decoding, not the raw bytes, because input that is not
    // valid UTF-8 cannot come back unchanged.
    require(url::form_decode(url::form_encode(text)) == text::decode_utf8_lossy(text));
    // Any of these characters left bare could end the segment or start a query or fragment.
    for (char c : url::encode_path_segment(text)) {
        require(c != '/' && c != '?' && c != '#' && c != '&');
    }

    const std::string plain = html::html_to_text(text);
    // front and back are undefined on an empty string, so emptiness is tested first.
    require(plain.empty() || (plain.front() != ' ' && plain.back() != ' '));
    require(plain.find("  ") == std::string::npos);

    if (size >= 2) {
        // Both lengths lie between 0 and 15, so empty markers occur too. Bytes 3 and 18 give 3 and
        // 2: of ten remaining bytes, three are the start marker, two the end marker and five the
        // searched text.
        const size_t start_len = data[0] % 16;
        const size_t end_len = data[1] % 16;
        std::string_view rest = text.substr(2);
        if (start_len + end_len <= rest.size()) {
            const auto start = rest.substr(0, start_len);
            const auto end = rest.substr(start_len, end_len);
            (void)html::extract_between(rest.substr(start_len + end_len), start, end);
        }
    }

    if (const auto array = json::extract_json_array(text)) {
        require(!array->empty() && array->front() == '[' && array->back() == ']');
        // The result must be a view into the input itself, not of a copy or beyond its end.
        require(array->data() >= text.data() &&
                array->data() + array->size() <= text.data() + text.size());
    }
    return 0;
}
