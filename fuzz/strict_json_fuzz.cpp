// Strict JSON reading: any input either parses or gives an error; reading records from whatever
// parsed never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/strict_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = tavrosel::json::parse(text);
    if (!doc) {
        return 0;
    }
    const auto& root = doc->root();
    // Asks one node for a field of each supported kind. Nothing checks that the node is an object
    // or that the fields exist, so wrong types and absences must be absorbed by the reader.
    auto read = [&](const tavrosel::json::Json& node) {
        tavrosel::json::ObjectReader rd(*doc, node);
        std::string s;
        std::optional<std::string> o;
        std::uint32_t u = 0;
        std::int64_t i = 0;
        bool b = false;
        float f = 0;
        rd.text("a", s);
        rd.optional_text("b", o);
        rd.integer("c", u);
        rd.integer("d", i);
        rd.boolean("e", b);
        rd.number_f32("f", f);
        // Looks up the position of each element by reference, so the element must still belong to
        // doc.
        rd.array("g", [&](size_t, const tavrosel::json::Json& el) { (void)doc->position(el); });
        (void)rd.finish();
    };
    // The root is read as a record even when it is an array or a scalar; the elements of an array
    // follow one by one.
    read(root);
    if (root.is_array()) {
        for (const auto& el : root) {
            read(el);
        }
    }
    (void)tavrosel::json::dump_compact(root);
    return 0;
}
