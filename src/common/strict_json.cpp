/*
 * Turns JSON text into an ordered tree that remembers where its values started, and reads fields
 * from it with errors that name line and column. parse checks the nesting, lets the SAX parser
 * drive StrictBuilder, then pairs nodes with offsets through scan_offsets and assign_offsets,
 * which must meet the values in the same order. ObjectReader keeps one error for all its reads:
 * once it is set, find returns null and later reads change nothing, so a caller can read every
 * field and check finish once. The last functions turn values back into text.
 */
#include "common/strict_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "common/json_scan.h"

namespace tavrosel::json {

// ---- parsing ----

namespace {

// Builds the tree from SAX events and rejects a key that its object already holds.
class StrictBuilder {
public:
    // Values go straight into the caller's root, which must outlive the builder. A handler that
    // returns false makes the parser stop at once.
    explicit StrictBuilder(Json& root) : root_(root) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool v) { return add(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t& /*lexeme*/) {
        return add(Json(v));
    }
    bool string(Json::string_t& v) { return add(Json(std::move(v))); }
    bool binary(Json::binary_t& /*v*/) { return false; }

    bool start_object(std::size_t /*size*/) {
        // The container is attached before its own frame is pushed; the other way round, place
        // would take the new frame for the parent.
        Json* obj = add_container(Json::object());
        stack_.push_back(Frame{obj, {}, {}});
        return true;
    }
    bool key(Json::string_t& k) {
        // Counts keys across all objects, to match the order in which scan_offsets lists them. In
        // {"a":{"a":1},"b":2,"a":3} the inner a has its own frame and passes; the last a is the
        // fourth key, so duplicate_index_ becomes 3.
        ++key_count_;
        Frame& f = stack_.back();
        if (!f.keys.insert(k).second) {
            duplicate_key_ = k;
            duplicate_index_ = key_count_ - 1;
            return false;
        }
        f.pending_key = std::move(k);
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t /*size*/) {
        Json* arr = add_container(Json::array());
        stack_.push_back(Frame{arr, {}, {}});
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t /*pos*/, const std::string& /*last*/,
                     const nlohmann::detail::exception& ex) {
        error_ = ex.what();
        return false;
    }

    std::optional<std::string> error_;
    std::optional<std::string> duplicate_key_;
    std::size_t duplicate_index_ = 0;

private:
    // One open container; keys and pending_key stay empty for arrays. node stays valid while the
    // frame is open, because the parent gets no further child, and so does not reallocate, until
    // the frame is popped.
    struct Frame {
        Json* node;
        std::unordered_set<std::string> keys;
        std::string pending_key;
    };

    // Returns the final address of the stored value, which add_container needs for the new frame
    // and add ignores.
    Json* place(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = stack_.back();
        if (f.node->is_array()) {
            f.node->push_back(std::move(v));
            return &f.node->back();
        }
        // operator[] appends a null under the new key and the assignment fills it. key has already
        // refused repeats, so no earlier value is overwritten.
        auto& slot = (*f.node)[f.pending_key];
        slot = std::move(v);
        return &slot;
    }
    bool add(Json&& v) {
        place(std::move(v));
        return true;
    }
    Json* add_container(Json&& v) { return place(std::move(v)); }

    Json& root_;
    std::vector<Frame> stack_;
    std::size_t key_count_ = 0;
};

// Walks text that the parser has accepted and records, in document order, the start offset of
// every value and of every object key.
void scan_offsets(std::string_view text, std::vector<std::uint32_t>& values,
                  std::vector<std::uint32_t>& keys) {
    enum class Ctx { Object, Array };
    std::vector<Ctx> stack;
    // True where the next string would be a key: after { and after a comma inside an object. This
    // flag is what tells a key from a string value.
    bool expect_key = false;
    size_t i = 0;
    const size_t n = text.size();
    // Takes the index of an opening quote and returns the index just past the closing one. A
    // backslash skips two characters, so the inner quote in "a\"b" does not end the string.
    auto skip_string = [&](size_t from) {
        size_t j = from + 1;
        while (j < n && text[j] != '"') {
            j += (text[j] == '\\') ? 2 : 1;
        }
        return j + 1;
    };
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':') {
            ++i;
            continue;
        }
        if (c == ',') {
            expect_key = !stack.empty() && stack.back() == Ctx::Object;
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            if (!stack.empty()) {
                stack.pop_back();
            }
            expect_key = false;
            ++i;
            continue;
        }
        if (c == '"' && expect_key) {
            keys.push_back(static_cast<std::uint32_t>(i));
            i = skip_string(i);
            expect_key = false;
            continue;
        }
        // Whatever is left starts a value. In {"b":1,"a":[2]} the values start at 0, 5, 11 and 12,
        // the keys at 1 and 7.
        values.push_back(static_cast<std::uint32_t>(i));
        if (c == '{') {
            stack.push_back(Ctx::Object);
            expect_key = true;
            ++i;
        } else if (c == '[') {
            stack.push_back(Ctx::Array);
            expect_key = false;
            ++i;
        } else if (c == '"') {
            i = skip_string(i);
        } else {
            // Numbers and literals run to the next delimiter. c itself is none of these, so i
            // moves on by at least one and the outer loop ends.
            while (i < n && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != ' ' &&
                   text[i] != '\t' && text[i] != '\n' && text[i] != '\r') {
                ++i;
            }
        }
    }
}

// Visits each parent before its children, the order in which scan_offsets met their first
// characters. This relies on ordered_json keeping insertion order, as a sorted map would pair
// nodes with the wrong offsets, and on unique keys, as a replaced value would leave one offset too
// many. Recursion is as deep as the nesting, which parse limits beforehand.
void assign_offsets(const Json& v, const std::vector<std::uint32_t>& values, size_t& next,
                    std::unordered_map<const Json*, std::uint32_t>& out) {
    if (next < values.size()) {
        out[&v] = values[next];
    }
    ++next;
    if (v.is_object() || v.is_array()) {
        for (const auto& child : v) {
            assign_offsets(child, values, next, out);
        }
    }
}

// Entry 0 is present even for empty text, so position_text finds a line for any offset.
std::vector<std::uint32_t> line_starts_of(std::string_view text) {
    std::vector<std::uint32_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            starts.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
    return starts;
}

std::string position_text(const std::vector<std::uint32_t>& line_starts, std::uint32_t offset) {
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    const size_t line = static_cast<size_t>(it - line_starts.begin());
    const size_t column = offset - line_starts[line - 1] + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string strip_exception_prefix(std::string what) {
    // nlohmann prefixes "[json.exception.parse_error.101] "; the rest is the description.
    if (!what.empty() && what.front() == '[') {
        const auto close = what.find("] ");
        if (close != std::string::npos) {
            what.erase(0, close + 2);
        }
    }
    return what;
}

} // namespace

Result<Document> parse(std::string_view text) {
    Document doc;
    // Checked before anything is built: the tree and the offset walk below are bounded by it.
    if (auto too_deep = nesting_too_deep(text)) {
        return Error{std::move(*too_deep)};
    }
    StrictBuilder builder(doc.root_);
    bool ok = false;
    try {
        // Syntax errors arrive through parse_error and make this return false; the catch covers
        // exceptions thrown while the tree is built.
        ok = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& ex) {
        return Error{strip_exception_prefix(ex.what())};
    }
    doc.line_starts_ = line_starts_of(text);
    // Comes before the check of ok: a duplicate also stops the parser, but sets no error_, and
    // would be reported as plain "invalid JSON".
    if (builder.duplicate_key_) {
        // The scanner works on accepted text only, so scan the prefix up to the failure: the
        // parser has read every key up to and including the duplicate.
        std::vector<std::uint32_t> values, keys;
        scan_offsets(text, values, keys);
        std::string where;
        if (builder.duplicate_index_ < keys.size()) {
            where = " at " + position_text(doc.line_starts_, keys[builder.duplicate_index_]);
        }
        return Error{"duplicate key \"" + *builder.duplicate_key_ + "\"" + where};
    }
    if (!ok || builder.error_) {
        return Error{strip_exception_prefix(builder.error_.value_or("invalid JSON"))};
    }
    std::vector<std::uint32_t> values, keys;
    scan_offsets(text, values, keys);
    size_t next = 0;
    // offsets_ is keyed by node address, so the tree must not be changed after this.
    assign_offsets(doc.root_, values, next, doc.offsets_);
    return doc;
}

std::string Document::position(const Json& v) const {
    auto it = offsets_.find(&v);
    if (it == offsets_.end()) {
        return "line 1, column 1";
    }
    return position_text(line_starts_, it->second);
}

const char* type_name(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::string:
        return "string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer";
    case Json::value_t::number_float:
        return "floating point";
    case Json::value_t::object:
        return "map";
    case Json::value_t::array:
        return "sequence";
    default:
        return "value";
    }
}

std::string type_error(const Document& doc, const Json& v, const char* expected) {
    std::string actual = type_name(v);
    // Strings, integers and booleans show their value; null, floats and containers show the type
    // name alone. is_number_integer is true for unsigned numbers too.
    if (v.is_string()) {
        actual = "string \"" + v.get_ref<const std::string&>() + "\"";
    } else if (v.is_number_integer() || v.is_boolean()) {
        actual += " `" + v.dump() + "`";
    }
    return "invalid type: " + actual + ", expected " + expected + " at " + doc.position(v);
}

// ---- ObjectReader ----

ObjectReader::ObjectReader(const Document& doc, const Json& value) : doc_(doc), value_(value) {
    if (!value_.is_object()) {
        error_ = type_error(doc_, value_, "a map");
    }
}

const Json* ObjectReader::find(const char* key) {
    // The reading methods all get their value through here, directly or by way of array, so this
    // test turns them into no-ops after a failure.
    if (error_) {
        return nullptr;
    }
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

// Ignores a recorded error, unlike find, and is true for a key whose value is null.
bool ObjectReader::has(const char* key) const { return value_.is_object() && value_.contains(key); }

void ObjectReader::fail(const Json& at, const std::string& what) {
    (void)at;
    if (!error_) {
        error_ = what;
    }
}

Status ObjectReader::finish() const {
    if (error_) {
        return Error{*error_};
    }
    return {};
}

void ObjectReader::text(const char* key, std::string& out) {
    const Json* v = find(key);
    if (v == nullptr) {
        return;
    }
    // null fails here; optional_text is the variant that takes it. out is written on success
    // alone, so a default set beforehand survives a missing key.
    if (!v->is_string()) {
        fail(*v, type_error(doc_, *v, "a string"));
        return;
    }
    out = v->get_ref<const std::string&>();
}

void ObjectReader::optional_text(const char* key, std::optional<std::string>& out) {
    const Json* v = find(key);
    if (v == nullptr) {
        return;
    }
    if (v->is_null()) {
        out.reset();
        return;
    }
    if (!v->is_string()) {
        fail(*v, type_error(doc_, *v, "a string or null"));
        return;
    }
    out = v->get_ref<const std::string&>();
}

void ObjectReader::boolean(const char* key, bool& out) {
    const Json* v = find(key);
    if (v == nullptr) {
        return;
    }
    if (!v->is_boolean()) {
        fail(*v, type_error(doc_, *v, "a boolean"));
        return;
    }
    out = v->get<bool>();
}

void ObjectReader::number(const char* key, double& out) {
    const Json* v = find(key);
    if (v == nullptr) {
        return;
    }
    // Integers pass as well, so 3 reads as 3.0; beyond 2^53 they may be rounded.
    if (!v->is_number()) {
        fail(*v, type_error(doc_, *v, "a number"));
        return;
    }
    out = v->get<double>();
}

void ObjectReader::number_f32(const char* key, float& out) {
    double d = 0;
    const Json* v = find(key);
    // Without this test a missing key would overwrite the caller's default with the 0 in d, since
    // number does not tell absent from read.
    if (v == nullptr) {
        return;
    }
    number(key, d);
    if (ok()) {
        out = static_cast<float>(d);
    }
}

bool ObjectReader::read_unsigned(const char* key, const Json& v, std::uint64_t max,
                                 std::uint64_t& out) {
    (void)key;
    // Tested first because is_number_integer is true for unsigned numbers too. For an 8-bit field
    // max is 255: 200 is stored, 300 fails here, -1 fails in the next branch, and 3.0, which is
    // parsed as a float, fails in the last.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > max) {
            fail(v, "invalid value: integer `" + v.dump() + "`, expected an integer up to " +
                        std::to_string(max) + " at " + doc_.position(v));
            return false;
        }
        out = u;
        return true;
    }
    if (v.is_number_integer()) {
        // nlohmann stores non-negative integers as unsigned, so this one is negative.
        fail(v, "invalid value: integer `" + v.dump() + "`, expected a non-negative integer at " +
                    doc_.position(v));
        return false;
    }
    fail(v, type_error(doc_, v, "an unsigned integer"));
    return false;
}

bool ObjectReader::read_signed(const char* key, const Json& v, std::int64_t min, std::int64_t max,
                               std::int64_t& out) {
    (void)key;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Compared as unsigned, because casting u first could turn 2^63 into a negative number
        // that passes. max must not be negative.
        if (u > static_cast<std::uint64_t>(max)) {
            fail(v, "invalid value: integer `" + v.dump() + "`, expected an integer up to " +
                        std::to_string(max) + " at " + doc_.position(v));
            return false;
        }
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        const auto s = v.get<std::int64_t>();
        // Parsed numbers that get here are negative, so min is the bound that counts: for an 8-bit
        // field -128 is stored and -129 fails.
        if (s < min || s > max) {
            fail(v, "invalid value: integer `" + v.dump() + "`, expected an integer from " +
                        std::to_string(min) + " at " + doc_.position(v));
            return false;
        }
        out = s;
        return true;
    }
    fail(v, type_error(doc_, v, "an integer"));
    return false;
}

void ObjectReader::object(const char* key, const std::function<void(ObjectReader&)>& fill) {
    const Json* v = find(key);
    if (v == nullptr) {
        return;
    }
    // The nested reader has its own error, copied out below unless fill has already made this
    // reader fail. That keeps the first failure and stops the outer reads too.
    ObjectReader inner(doc_, *v);
    if (inner.ok()) {
        fill(inner);
    }
    if (!inner.ok() && !error_) {
        error_ = inner.error_;
    }
}

void ObjectReader::array(const char* key, const std::function<void(size_t, const Json&)>& each) {
    const Json* v = find(key);
    if (v == nullptr) {
        return;
    }
    if (!v->is_array()) {
        fail(*v, type_error(doc_, *v, "a sequence"));
        return;
    }
    size_t i = 0;
    for (const auto& el : *v) {
        // A callback reports trouble by calling fail on this reader, which ends the loop before
        // the next element.
        if (!ok()) {
            return;
        }
        each(i++, el);
    }
}

void ObjectReader::text_map(const char* key, std::map<std::string, std::string>& out) {
    const Json* v = find(key);
    if (v == nullptr) {
        return;
    }
    if (!v->is_object()) {
        fail(*v, type_error(doc_, *v, "a map"));
        return;
    }
    // Filled aside, so a bad value leaves out as it was and a good map replaces the old content
    // instead of merging with it.
    std::map<std::string, std::string> result;
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (!it.value().is_string()) {
            fail(it.value(), type_error(doc_, it.value(), "a string"));
            return;
        }
        result[it.key()] = it.value().get<std::string>();
    }
    out = std::move(result);
}

void ObjectReader::text_list(const char* key, std::vector<std::string>& out) {
    std::vector<std::string> items;
    array(key, [&](size_t, const Json& el) {
        if (!el.is_string()) {
            // The return below leaves just this callback; the recorded error is what stops the
            // loop in array and keeps the partial list out of the result.
            fail(el, type_error(doc_, el, "a string"));
            return;
        }
        items.push_back(el.get<std::string>());
    });
    if (ok()) {
        out = std::move(items);
    }
}

// ---- writing ----

Json float32(float value) {
    if (!std::isfinite(value)) {
        return Json(nullptr);
    }
    // A float's shortest decimal is far below 64 characters, which leaves room for the terminator
    // that strtod needs and to_chars does not write. Converting 1.05f directly to double would
    // print 1.0499999523162842; going through "1.05" prints 1.05.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    *res.ptr = '\0';
    // nlohmann prints doubles in their shortest round-trip form, so the double nearest to the
    // float's shortest decimal prints as exactly that decimal.
    return Json(std::strtod(buf, nullptr));
}

std::string dump_indented(const Json& value) {
    // false keeps non-ASCII characters unescaped, and replace writes U+FFFD for invalid UTF-8,
    // where the default handler would throw.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string dump_compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace tavrosel::json
