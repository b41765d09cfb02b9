/*
 * Checks the scanner that cuts the first complete JSON array out of surrounding text, such as a
 * script, without parsing it.
 */
#include <gtest/gtest.h>

#include "common/json_scan.h"

namespace tavrosel::json {
namespace {

TEST(JsonScanTest, ExtractsFirstBalancedArray) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string_view> expected;
    };
    // Brackets count only outside strings. In the first row the depth goes 1, 2, 1, 0 and the "]"
    // inside "a]b" is skipped. An array that is still open at the end of the text gives no value
    // instead of a partial one.
    const Case cases[] = {
        {"bracket inside a string is ignored", R"(var x = [1, "a]b", [2, 3]]; more [9])",
         std::string_view(R"([1, "a]b", [2, 3]])")},
        {"escaped quote keeps the string open", R"(= ["say \"]\" here", 1] tail)",
         std::string_view(R"(["say \"]\" here", 1])")},
        {"escaped backslash ends before the quote", R"(["a\\", "]"]x)",
         std::string_view(R"(["a\\", "]"])")},
        {"opening bracket in a string", R"(["[", ["["]] ])", std::string_view(R"(["[", ["["]])")},
        {"unclosed array", "= [1, [2, 3]", std::nullopt},
        {"string never closed", R"(= ["abc])", std::nullopt},
        {"no array at all", "var x = 5;", std::nullopt},
        {"empty array", "x=[];", std::string_view("[]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_json_array(c.text), c.expected);
    }
}

} // namespace
} // namespace tavrosel::json
