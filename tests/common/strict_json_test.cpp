/*
 * Exercises the strict JSON layer in both directions. Most reading tests go through read_record,
 * which parses a text, binds its members to a Record and returns either the record or the error
 * message. Rejections are matched on part of that message, mostly including line and column, so
 * the positions are part of the tested behaviour. The writing tests dump Json values and compare
 * the bytes, with floats and invalid UTF-8 as the delicate cases.
 */
#include <gtest/gtest.h>

#include "common/strict_json.h"

namespace tavrosel::json {
namespace {

// The defaults of name, count and scale are neither empty nor zero, so a missing key that left its
// member alone can be told from one that cleared it.
struct Record {
    std::string name = "def";
    std::optional<std::string> note;
    std::uint32_t count = 7;
    std::int32_t delta = 0;
    bool flag = false;
    float scale = 1.0f;
};

// The field reads are not checked one by one. A type, range or shape error found by any of them
// comes out of finish(), so r must not be returned before that call succeeds.
Result<Record> read_record(std::string_view text) {
    auto doc = parse(text);
    if (!doc) {
        return doc.error();
    }
    Record r;
    ObjectReader rd(*doc, doc->root());
    rd.text("name", r.name);
    rd.optional_text("note", r.note);
    rd.integer("count", r.count);
    rd.integer("delta", r.delta);
    rd.boolean("flag", r.flag);
    rd.number_f32("scale", r.scale);
    if (auto st = rd.finish(); !st) {
        return st.error();
    }
    return r;
}

TEST(StrictJsonTest, MissingKeysDefaultAndUnknownKeysAreIgnored) {
    auto r = read_record(R"({"other": [1, {"x": null}], "count": 3})");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->name, "def");
    EXPECT_EQ(r->count, 3u);
    EXPECT_FALSE(r->note.has_value());
}

TEST(StrictJsonTest, RejectsWithLineAndColumn) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected_part;
    };
    // Columns count from 1 and point at the offending token. In {"count": 1.0} the value follows
    // ten characters, hence column 11; for a duplicate the position is the opening quote of the
    // second key. The nested case sits under "other", which Record does not read, so duplicates
    // are refused even inside ignored values.
    const Case cases[] = {
        {"duplicate top-level key", "{\"name\": \"a\",\n \"name\": \"b\"}",
         "duplicate key \"name\" at line 2, column 2"},
        {"duplicate nested key", R"({"other": {"a": 1, "b": {"c": 1, "c": 2}}})",
         "duplicate key \"c\" at line 1, column 34"},
        {"null for text", "{\n  \"name\": null}",
         "invalid type: null, expected a string at line 2, column 11"},
        {"float for integer", R"({"count": 1.0})",
         "expected an unsigned integer at line 1, column 11"},
        {"negative unsigned", R"({"count": -1})",
         "expected a non-negative integer at line 1, column 11"},
        {"out of range u32", R"({"count": 4294967296})", "expected an integer up to 4294967295"},
        {"out of range i32", R"({"delta": -2147483649})", "expected an integer from -2147483648"},
        {"string for bool", R"({"flag": "true"})",
         "invalid type: string \"true\", expected a boolean"},
        {"number for optional text", R"({"note": 5})", "expected a string or null"},
        {"not an object", "[1]", "expected a map at line 1, column 1"},
        {"syntax error", "{\"name\": }", "parse error at line 1, column 10"},
        {"trailing garbage", "{} x", "parse error at line 1, column 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_record(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.message().find(c.expected_part), std::string::npos) << r.message();
    }
}

TEST(StrictJsonTest, DuplicateKeyInsideStringsIsNotConfused) {
    // A key-like text inside a string value must not shift the reported position.
    auto r = read_record(R"({"note": "\"name\": {", "name": "x", "name": "y"})");
    // Columns count the source characters, so each \" in the note takes two. The second "name"
    // then starts at 38; counting decoded characters would give 36.
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find("column 38"), std::string::npos) << r.message();
}

TEST(StrictJsonTest, AcceptsNullForOptionalAndRangeEdges) {
    auto r =
        read_record(R"({"note": null, "count": 4294967295, "delta": -2147483648, "scale": 2})");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->count, 4294967295u);
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so the plain
    // negated literal would have another type.
    EXPECT_EQ(r->delta, -2147483647 - 1);
    // A whole number is accepted for a float member, while 1.0 for an integer member is an error.
    EXPECT_FLOAT_EQ(r->scale, 2.0f);
}

TEST(StrictJsonTest, WritesShortestFloatAndRecordOrder) {
    Json obj = Json::object();
    obj["base_url"] = "https://x";
    // 1.05f widened to double is about 1.04999995, so float32 has to yield the shortest decimal
    // that still names the same float.
    obj["zoom_scale"] = float32(1.05f);
    EXPECT_EQ(dump_indented(obj), "{\n  \"base_url\": \"https://x\",\n  \"zoom_scale\": 1.05\n}");
    EXPECT_EQ(dump_compact(obj), R"({"base_url":"https://x","zoom_scale":1.05})");
    EXPECT_EQ(dump_compact(float32(1.0f)), "1.0");
    EXPECT_EQ(dump_compact(float32(0.85f)), "0.85");
    EXPECT_EQ(dump_compact(float32(1.4f)), "1.4");
    // JSON has no spelling for NaN.
    EXPECT_EQ(dump_compact(float32(std::numeric_limits<float>::quiet_NaN())), "null");
}

TEST(StrictJsonTest, WriterReplacesInvalidUtf8InsteadOfThrowing) {
    // The literal is split because a hex escape takes every hex digit after it, and b is one.
    Json s = std::string("a\xff"
                         "b");
    EXPECT_EQ(dump_compact(s), "\"a\xEF\xBF\xBD"
                               "b\"");
}

} // namespace
} // namespace tavrosel::json
