/*
 * Checks form encoding and decoding, path segment encoding, URL parsing and the adding of query
 * pairs. The two encodings have different alphabets and must not be swapped. The form functions
 * are tested against each other as a round trip, and parsing and appending report bad input
 * through their result.
 */
#include <gtest/gtest.h>

#include "common/url.h"

namespace tavrosel::url {
namespace {

// Form encoding turns a space into "+" and escapes the tilde. A path segment does the opposite:
// the space becomes %20 and the tilde stays.
TEST(UrlTest, FormEncodingAlphabet) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // The control row passes its length, since a string built from the literal alone would end at
    // the NUL and never test it.
    const Case cases[] = {
        {"kept as they are", "AZaz09*-._", "AZaz09*-._"},
        {"space is plus", "a b", "a+b"},
        {"tilde is escaped", "~", "%7E"},
        {"reserved characters", "a=b&c+d/e?f#g%", "a%3Db%26c%2Bd%2Fe%3Ff%23g%25"},
        {"utf-8 bytes upper-case hex", "é€", "%C3%A9%E2%82%AC"},
        {"control and nul", std::string("\n\0", 2), "%0A%00"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form_encode(c.in), c.out);
        EXPECT_EQ(form_decode(c.out), c.in);
    }
}

// Pairs are a list and not a map, because a form may send the same name more than once and the
// order has to survive. An empty value still gets its "=".
TEST(UrlTest, FormPairsKeepOrderAndRepeatedNames) {
    const Pairs pairs = {
        {"nama", "Budi Santoso"}, {"entry.1", "A"}, {"entry.1", "B & C"}, {"kosong", ""}};
    const std::string body = form_encode_pairs(pairs);
    EXPECT_EQ(body, "nama=Budi+Santoso&entry.1=A&entry.1=B+%26+C&kosong=");
    EXPECT_EQ(form_decode_pairs(body), pairs);
}

TEST(UrlTest, FormDecodingIsLenient) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // A percent sign without two hex digits after it is kept as text, so decoding does not fail.
    // Bytes that are not UTF-8 after decoding are replaced, which means that such input cannot be
    // turned back into its original form.
    const Case cases[] = {
        {"lower-case hex", "%c3%a9", "é"},
        {"lone percent kept", "100%", "100%"},
        {"bad hex kept", "%zz%4", "%zz%4"},
        {"invalid utf-8 becomes U+FFFD", "a%FFb",
         "a\xEF\xBF\xBD"
         "b"},
        {"plus is space", "a+b%2B", "a b+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form_decode(c.in), c.out);
    }
    // Empty pieces between "&" are skipped, a name without "=" gets an empty value, and only the
    // first "=" splits, so "b=1=2" gives the value "1=2".
    EXPECT_EQ(form_decode_pairs("&a&&b=1=2&"), (Pairs{{"a", ""}, {"b", "1=2"}}));
}

// Slash, question mark and hash are escaped, so the input stays one segment and cannot begin a
// query or fragment. Dots are kept among other characters, but a segment of nothing but dots has
// each of them escaped.
TEST(UrlTest, PathSegmentEncodingCannotEscapeTheSegment) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"AB-12_x.y~z", "AB-12_x.y~z"},
        {"UJIAN-2024", "UJIAN-2024"},
        {"../a/b?c#d e", "..%2Fa%2Fb%3Fc%23d%20e"},
        {"../admin", "..%2Fadmin"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "%2E%2E%2E"},
        {"x?y#z", "x%3Fy%23z"},
        {"a b%", "a%20b%25"},
        {"é", "%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(encode_path_segment(c.in), c.out);
    }
}

// Scheme and host are lower-cased, while the path keeps its case and its escapes. The query is
// kept twice, raw and as decoded pairs. A trailing slash gives a last, empty segment, so code that
// counts segments has to allow for it.
TEST(UrlTest, ParsesAbsoluteUrls) {
    auto u = parse_url("HTTPS://Ujian.Sekolah.example:8443/cbt/exam/A%20B/?code=X+Y&z=%C3%A9#top");
    ASSERT_TRUE(u) << u.message();
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->host, "ujian.sekolah.example");
    EXPECT_EQ(u->port, 8443);
    EXPECT_EQ(u->path, "/cbt/exam/A%20B/");
    EXPECT_EQ(u->path_segments, (std::vector<std::string>{"cbt", "exam", "A%20B", ""}));
    EXPECT_EQ(u->query, "code=X+Y&z=%C3%A9");
    EXPECT_EQ(u->query_pairs, (Pairs{{"code", "X Y"}, {"z", "é"}}));
    EXPECT_EQ(u->fragment, "top");

    auto bare = parse_url("http://127.0.0.1");
    ASSERT_TRUE(bare) << bare.message();
    // A port that was not written stays empty, and the scheme's default comes only from
    // port_or_default. The missing path becomes "/", whereas a missing query or fragment has no
    // value.
    EXPECT_FALSE(bare->port.has_value());
    EXPECT_EQ(bare->port_or_default(), 80);
    EXPECT_EQ(bare->path, "/");
    EXPECT_FALSE(bare->query.has_value());
    EXPECT_FALSE(bare->fragment.has_value());
}

// The rows are an empty text, a missing scheme, a port above 65535, a space in the host and an
// empty host.
TEST(UrlTest, ParseFailuresCarryTheParsersDescription) {
    for (const char* bad :
         {"", "ujian.sekolah.example/cbt", "http://host:99999/", "http://a b/", "http://"}) {
        SCOPED_TRACE(bad);
        auto u = parse_url(bad);
        ASSERT_FALSE(u);
        EXPECT_FALSE(u.message().empty());
    }
}

// New pairs are form-encoded and go after an existing query with "&", or after a new "?" when
// there is none. They must stand before the fragment: added behind "#f", they would belong to it
// and not reach the server.
TEST(UrlTest, AppendsQueryPairsAfterAnExistingQuery) {
    auto plain =
        append_query("https://h.example/cbt/login", {{"code", "AB 12&x"}, {"format", "json"}});
    ASSERT_TRUE(plain) << plain.message();
    EXPECT_EQ(*plain, "https://h.example/cbt/login?code=AB+12%26x&format=json");

    auto extended = append_query("https://h.example/api/check-update?app=windows_zembra#f",
                                 {{"version_code", "101"}});
    ASSERT_TRUE(extended) << extended.message();
    EXPECT_EQ(*extended,
              "https://h.example/api/check-update?app=windows_zembra&version_code=101#f");

    // The base has to parse as a URL first; a bad one gives an error, not a joined text.
    EXPECT_FALSE(append_query("not a url", {{"a", "b"}}));
}

} // namespace
} // namespace tavrosel::url
