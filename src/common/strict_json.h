#pragma once

// Strict JSON reading and record-order writing.
//
// Reading rules (every server reply and local file): a duplicated key anywhere fails the parse;
// a value of the wrong JSON type fails its record (null only where a field allows it); integer
// fields take only JSON integers, unsigned ones no negatives, and the field's range is checked;
// unknown keys are ignored and missing keys keep their defaults. Every error names the line and
// column of the offending place.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tavrosel::json {

using Json = nlohmann::ordered_json;

// A parsed document: the value tree plus where each value starts in the text.
class Document {
public:
    [[nodiscard]] const Json& root() const { return root_; }
    // "line L, column C" of the value `v` (a node of this document), 1-based.
    [[nodiscard]] std::string position(const Json& v) const;

private:
    friend Result<Document> parse(std::string_view text);
    Json root_;
    std::unordered_map<const Json*, std::uint32_t> offsets_;
    std::vector<std::uint32_t> line_starts_;
};

// Parses `text` strictly (duplicate keys rejected). The error is the parser's description with
// line and column.
Result<Document> parse(std::string_view text);

// Reads the fields of one JSON object. Each call reads one key if present; the first failure is
// kept and later calls do nothing. `finish` returns it.
class ObjectReader {
public:
    // `value` must be a node of `doc`. A value that is not an object fails at once.
    ObjectReader(const Document& doc, const Json& value);

    void text(const char* key, std::string& out);
    void optional_text(const char* key, std::optional<std::string>& out); // null allowed
    void boolean(const char* key, bool& out);
    void number(const char* key, double& out); // any JSON number
    void number_f32(const char* key, float& out);

    template <typename Int> void integer(const char* key, Int& out) {
        static_assert(std::is_integral_v<Int>);
        const Json* v = find(key);
        if (v == nullptr) {
            return;
        }
        if constexpr (std::is_unsigned_v<Int>) {
            std::uint64_t u = 0;
            if (read_unsigned(key, *v, std::numeric_limits<Int>::max(), u)) {
                out = static_cast<Int>(u);
            }
        } else {
            std::int64_t s = 0;
            if (read_signed(key, *v, std::numeric_limits<Int>::min(),
                            std::numeric_limits<Int>::max(), s)) {
                out = static_cast<Int>(s);
            }
        }
    }
    template <typename Int> void optional_integer(const char* key, std::optional<Int>& out) {
        const Json* v = find(key);
        if (v == nullptr) {
            return;
        }
        if (v->is_null()) {
            out.reset();
            return;
        }
        Int tmp{};
        integer(key, tmp);
        if (ok()) {
            out = tmp;
        }
    }

    // A nested object read by `fill`, which gets a reader for it.
    void object(const char* key, const std::function<void(ObjectReader&)>& fill);
    // An array whose elements are read by `each` (index, element node).
    void array(const char* key, const std::function<void(size_t, const Json&)>& each);
    // An object of text values (a map from key to text).
    void text_map(const char* key, std::map<std::string, std::string>& out);
    // An array of texts; a non-text element fails the record.
    void text_list(const char* key, std::vector<std::string>& out);
    // An array of objects, each read by `fill` into a new T; a bad element fails the record.
    template <typename T, typename Fill>
    void object_list(const char* key, std::vector<T>& out, Fill&& fill) {
        std::vector<T> items;
        array(key, [&](size_t, const Json& el) {
            ObjectReader inner(doc_, el);
            T item{};
            if (inner.ok()) {
                fill(inner, item);
            }
            if (auto st = inner.finish(); !st) {
                fail(el, st.message());
                return;
            }
            items.push_back(std::move(item));
        });
        if (ok()) {
            out = std::move(items);
        }
    }

    // Raw access for shapes the helpers do not cover. Returns nullptr when absent.
    [[nodiscard]] const Json* find(const char* key);
    [[nodiscard]] bool has(const char* key) const;

    // Records a failure at `at` unless one is already recorded.
    void fail(const Json& at, const std::string& what);
    [[nodiscard]] bool ok() const { return !error_.has_value(); }
    [[nodiscard]] const Document& document() const { return doc_; }
    [[nodiscard]] Status finish() const;

private:
    bool read_unsigned(const char* key, const Json& v, std::uint64_t max, std::uint64_t& out);
    bool read_signed(const char* key, const Json& v, std::int64_t min, std::int64_t max,
                     std::int64_t& out);

    const Document& doc_;
    const Json& value_;
    std::optional<std::string> error_;
};

// Parses `text` and reads its top-level object into a new Record with `fill(reader, record)`.
template <typename Record, typename Fill>
Result<Record> read_record(std::string_view text, Fill&& fill) {
    auto doc = parse(text);
    if (!doc) {
        return doc.error();
    }
    Record record{};
    ObjectReader rd(*doc, doc->root());
    if (rd.ok()) {
        fill(rd, record);
    }
    if (auto st = rd.finish(); !st) {
        return st.error();
    }
    return record;
}

// Describes a JSON type as the error texts name it ("string", "null", "integer", ...).
[[nodiscard]] const char* type_name(const Json& v);
// "invalid type: {actual}, expected {expected} at line L, column C"
[[nodiscard]] std::string type_error(const Document& doc, const Json& v, const char* expected);

// ---- writing ----

// The shortest decimal that reads back to the same 32-bit float, as a JSON number node
// (1.05f is written 1.05, 1.0f is written 1.0). NaN and infinities become null.
[[nodiscard]] Json float32(float value);
// Two spaces per level, "key": value, keys in insertion order, no trailing newline.
[[nodiscard]] std::string dump_indented(const Json& value);
// No white space at all.
[[nodiscard]] std::string dump_compact(const Json& value);

} // namespace tavrosel::json
