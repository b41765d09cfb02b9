/*
 * Table-driven checks of the text helpers: trimming, case mapping and UTF-8 repair. Inputs are
 * mostly spelled as raw bytes, so that invalid sequences and invisible characters stay visible in
 * the source.
 */
#include <gtest/gtest.h>

#include "common/text.h"

namespace tavrosel::text {
namespace {

TEST(TextTest, TrimUsesUnicodeWhiteSpace) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // U+200B does not have the Unicode White_Space property, so it must survive, while U+0085 has
    // it and goes. Bytes that are not UTF-8 stop the trimming and are kept.
    const Case cases[] = {
        {"ascii", " \t\r\n abc \n", "abc"},
        {"nbsp and ideographic space", "\xC2\xA0\xE3\x80\x80x y\xE2\x80\x83", "x y"},
        {"zero width space is not white space",
         "\xE2\x80\x8B"
         "a",
         "\xE2\x80\x8B"
         "a"},
        {"only spaces", " \xC2\x85 ", ""},
        {"empty", "", ""},
        {"invalid bytes kept", "\xFF a \xFF", "\xFF a \xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim(c.in), c.out);
    }
}

TEST(TextTest, CaseMapping) {
    // The ASCII variants leave other letters alone. The Unicode ones may change the length: ß
    // becomes SS, and İ becomes i plus a combining dot.
    EXPECT_EQ(ascii_lower("ÄbC"), "Äbc");
    EXPECT_EQ(ascii_upper("straße"), "STRAßE");
    EXPECT_EQ(unicode_upper("straße"), "STRASSE");
    EXPECT_EQ(unicode_upper("ölçü"), "ÖLÇÜ");
    EXPECT_EQ(unicode_lower("ÖLÇÜ İ"), "ölçü i̇");
    EXPECT_TRUE(starts_with_ascii_ci("ENC:abc", "enc:"));
    EXPECT_TRUE(ends_with_ascii_ci("setup.EXE", ".exe"));
}

TEST(TextTest, LossyDecodingReplacesMaximalSubparts) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // One replacement stands for the longest prefix that could still have become a character. E2
    // 82 is such a prefix and gives one; C0 can never start a sequence and A0 cannot follow ED, so
    // there each byte gives its own.
    const Case cases[] = {
        {"valid", "h\xC3\xA9llo", "h\xC3\xA9llo"},
        {"lone continuation",
         "a\x80"
         "b",
         "a" + fffd + "b"},
        {"truncated three-byte", "a\xE2\x82", "a" + fffd},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"latin1 text", "caf\xE9!", "caf" + fffd + "!"},
        {"real replacement char kept", fffd, fffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
        // Text is valid exactly when decoding leaves it unchanged, which also holds for a genuine
        // U+FFFD.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    }
}

} // namespace
} // namespace tavrosel::text
