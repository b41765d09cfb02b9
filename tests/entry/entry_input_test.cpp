/*
 * Pins down how raw entry text turns into a code, a hub key, an address or a CBT token. The strict
 * Base64 decoder is checked first by itself, then normalize_entry_input, whose expected results
 * depend on which decodings are accepted or discarded. The URL, key and token helpers follow, and
 * the last tests check the plan and the fallback token made from the same kind of text. The
 * functions are called directly on literal input, and the tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "entry/entry_input.h"
#include "entry/strict_base64.h"

namespace tavrosel::entry {
namespace {

// ---- strict Base64 ----

TEST(StrictBase64Test, KnownAnswersAndRejections) {
    using A = Base64Alphabet;
    using P = Base64Padding;
    struct Case {
        const char* name;
        std::string in;
        A alphabet;
        P padding;
        // nullopt means the text must be rejected. It is distinct from an empty string, which is
        // the valid result of decoding empty input.
        std::optional<std::string> out;
    };
    // The rejections keep the encoding canonical, so that one byte string has one accepted
    // spelling per alphabet and padding mode. In "Zh==" the second character has value 33
    // (100001), and its low four bits belong to no byte. They are 0001 here but 0000 in the
    // accepted "Zg==". In "Zm9=" the third character has value 61 (111101) with two spare bits of
    // 01, where "Zm8=" has 60 and 00. A length of 4n+1 leaves a single character of 6 bits, too
    // few for a byte.
    const Case cases[] = {
        // RFC 4648 section 10 test vectors.
        {"rfc empty", "", A::Standard, P::Required, ""},
        {"rfc f", "Zg==", A::Standard, P::Required, "f"},
        {"rfc fo", "Zm8=", A::Standard, P::Required, "fo"},
        {"rfc foo", "Zm9v", A::Standard, P::Required, "foo"},
        {"rfc foob", "Zm9vYg==", A::Standard, P::Required, "foob"},
        {"rfc fooba", "Zm9vYmE=", A::Standard, P::Required, "fooba"},
        {"rfc foobar", "Zm9vYmFy", A::Standard, P::Required, "foobar"},
        {"unpadded fo", "Zm8", A::UrlSafe, P::Absent, "fo"},
        {"unpadded f", "Zg", A::UrlSafe, P::Absent, "f"},
        {"standard 62 and 63", "+/8=", A::Standard, P::Required, std::string("\xFB\xFF")},
        {"url-safe 62 and 63", "-_8=", A::UrlSafe, P::Required, std::string("\xFB\xFF")},
        {"url-safe char in standard", "-_8=", A::Standard, P::Required, std::nullopt},
        {"standard char in url-safe", "+/8=", A::UrlSafe, P::Required, std::nullopt},
        {"missing padding", "Zm8", A::Standard, P::Required, std::nullopt},
        {"padding where absent required", "Zm8=", A::UrlSafe, P::Absent, std::nullopt},
        {"three pad characters", "Z===", A::Standard, P::Required, std::nullopt},
        {"pad in the middle", "Zg==Zm8=", A::Standard, P::Required, std::nullopt},
        {"non-zero trailing bits, one byte", "Zh==", A::Standard, P::Required, std::nullopt},
        {"non-zero trailing bits, two bytes", "Zm9=", A::Standard, P::Required, std::nullopt},
        {"non-zero trailing bits unpadded", "Zh", A::UrlSafe, P::Absent, std::nullopt},
        {"length 4n+1 unpadded", "Zm9vY", A::UrlSafe, P::Absent, std::nullopt},
        {"space inside", "Zm9 v", A::Standard, P::Required, std::nullopt},
        {"non-ASCII byte", "Zm9\xC3\xA9", A::UrlSafe, P::Absent, std::nullopt},
    };
    for (const auto& c : cases) {
        // The rows share one expectation, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_base64(c.in, c.alphabet, c.padding), c.out);
    }
}

// ---- normalize_entry_input ----

TEST(NormalizeEntryInputTest, CleaningPrefixesAndDecoding) {
    // Both marks are spelled as UTF-8 bytes because they would be invisible in the source. They
    // are std::string so that the row below can join them with +.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string zwsp = "\xE2\x80\x8B";
    const std::string form = "https://docs.google.com/forms/d/e/abc/viewform";
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // A row whose output equals its encoded input expects the decoding to be discarded and the
    // text kept as typed, not reported as an error. Cleaning has to repeat across kinds of
    // character: in "' UJIAN01 '" the inner spaces only become outer ones once the quotes are
    // gone. A prefix is removed once, so a second one stays in the result. Three decoded
    // characters are enough ("123"), two are not.
    const Case cases[] = {
        {"plain token", "  UJIAN01 ", "UJIAN01"},
        {"quotes, backticks and spaces", " \"'`UJIAN01`'\" ", "UJIAN01"},
        {"BOM and zero-width spaces", bom + zwsp + " UJIAN01 " + zwsp, "UJIAN01"},
        {"space inside the quotes", "' UJIAN01 '", "UJIAN01"},
        {"only quotes", " \"''\" ", ""},
        {"enc: in capitals with an encoded address",
         "ENC:aHR0cHM6Ly9kb2NzLmdvb2dsZS5jb20vZm9ybXMvZC9lL2FiYy92aWV3Zm9ybQ==", form},
        {"Base64: with a capital B",
         "Base64: aHR0cHM6Ly9kb2NzLmdvb2dsZS5jb20vZm9ybXMvZC9lL2FiYy92aWV3Zm9ybQ==", form},
        {"tavr-enc: prefix", "tavr-enc:VUpJQU4tMjAyNF9B", "UJIAN-2024_A"},
        {"only one prefix removed", "tavr-enc:base64:VUpJQU4tMjAyNF9B", "base64:VUpJQU4tMjAyNF9B"},
        {"prefix alone", "enc:", ""},
        {"two layers to an address",
         "YUhSMGNITTZMeTkxYW1saGJpNXpaV3R2YkdGb0xtVjRZVzF3YkdVdlkySjBMMlY0WVcwdldGbGFPUT09",
         "https://ujian.sekolah.example/cbt/exam/XYZ9"},
        {"two layers to a code", "VlVwSlFVNHRNakF5TkY5Qg==", "UJIAN-2024_A"},
        {"url-safe without padding", "aHR0cHM6Ly94LmlkL2NidD90b2tlbj1hfn4_",
         "https://x.id/cbt?token=a~~?"},
        {"standard alphabet", "aHR0cHM6Ly94LmlkL2NidD90b2tlbj1hfn4/",
         "https://x.id/cbt?token=a~~?"},
        {"MTIz becomes 123", "MTIz", "123"},
        {"decoded text is trimmed", "ICAgS09ERTEgIA==", "KODE1"},
        {"two-character decoding rejected", "YWI=", "YWI="},
        {"decoding to a sentence rejected",
         "aGVsbG8gd29ybGQsIG5vdCBhIGNvZGU=", "aGVsbG8gd29ybGQsIG5vdCBhIGNvZGU="},
        {"non-UTF-8 decoding rejected", "//79", "//79"},
        {"control character rejected", "YQFj", "YQFj"},
        {"non-ASCII decoding rejected", "aHR0cHM6Ly94LmlkL2NidMOp", "aHR0cHM6Ly94LmlkL2NidMOp"},
        {"four characters to a three-letter code", "YWJj", "abc"},
        // "YWE" would decode once more to "aa", but a text of 3 bytes is never decoded.
        {"three bytes are not decoded", "WVdF", "YWE"},
        {"address is not decoded", "https://ujian.sekolah.example/cbt",
         "https://ujian.sekolah.example/cbt"},
        {"not Base64 at all", "kode token!", "kode token!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalize_entry_input(c.in), c.out);
    }
}

TEST(NormalizeEntryInputTest, StopsAfterSevenLayers) {
    // Seven layers around an address still unwrap; an eighth leaves a layer that is neither an
    // address nor a short code, so the whole decoding is discarded.
    auto encode = [](const std::string& s) {
        // The standard alphabet, where a character's position is its 6-bit value. It is static so
        // that the lambda can use it without a capture.
        static constexpr char ALPHABET[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        size_t i = 0;
        // Written as i + 2 < size because size - 2 would wrap around for strings shorter than two
        // bytes. With 22 bytes the loop takes seven groups and stops at i = 21, leaving one byte
        // for the tail.
        for (; i + 2 < s.size(); i += 3) {
            // The casts matter where char is signed: a byte above 127 would otherwise extend its
            // sign into the other two bytes of the group.
            const auto n = (static_cast<unsigned char>(s[i]) << 16) |
                           (static_cast<unsigned char>(s[i + 1]) << 8) |
                           static_cast<unsigned char>(s[i + 2]);
            out += {ALPHABET[(n >> 18) & 63], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63],
                    ALPHABET[n & 63]};
        }
        // One byte left gives two characters and two pads. The shift by 16 leaves the four spare
        // bits zero, which the strict decoder requires.
        if (i + 1 == s.size()) {
            const auto n = static_cast<unsigned char>(s[i]) << 16;
            out += {ALPHABET[(n >> 18) & 63], ALPHABET[(n >> 12) & 63], '=', '='};
        } else if (i + 2 == s.size()) {
            // Two bytes left fill 16 of the 18 bits in three characters. The two spare bits are
            // zero, and one pad completes the group.
            const auto n = (static_cast<unsigned char>(s[i]) << 16) |
                           (static_cast<unsigned char>(s[i + 1]) << 8);
            out +=
                {ALPHABET[(n >> 18) & 63], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], '='};
        }
        return out;
    };
    const std::string address = "https://forms.gle/AbCd";
    std::string wrapped = address;
    // The lengths grow 22, 32, 44, 60, 80, 108, 144, 192, so the layers pass through all three
    // tail cases of the encoder.
    for (int i = 0; i < 7; ++i) {
        wrapped = encode(wrapped);
    }
    EXPECT_EQ(normalize_entry_input(wrapped), address);
    // 256 characters. Seven decodings would stop at the innermost 32-character layer, so the
    // expected result is the input itself and not that leftover.
    const std::string eight = encode(wrapped);
    EXPECT_EQ(normalize_entry_input(eight), eight);
}

// ---- looks_like_exam_url ----

TEST(LooksLikeExamUrlTest, Prefixes) {
    const std::string& server = default_server_host();
    // An empty host would turn the server row below into "/hub/choose/ABC", which tests something
    // else, so the test stops here.
    ASSERT_FALSE(server.empty());
    struct Case {
        std::string in;
        bool out;
    };
    // Without a scheme, a known host counts only when a slash follows it, so "docs.google.com"
    // alone is no address. "xs.id/ujian" guards against finding "s.id/" in the middle of the text;
    // the match has to be at the start.
    const Case cases[] = {
        {"http://a", true},
        {"  HTTPS://A.B/c ", true},
        {"docs.google.com/forms/d/x", true},
        {"forms.gle/abc", true},
        {"Forms.Office.com/r/x", true},
        {"quizizz.com/join", true},
        {"wayground.com/join", true},
        {"s.id/ujian", true},
        {server + "/hub/choose/ABC", true},
        {"docs.google.com", false},
        {"xs.id/ujian", false},
        {"ftp://a/b", false},
        {"https:/a", false},
        {"UJIAN01", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(looks_like_exam_url(c.in), c.out);
    }
}

// ---- extract_hub_key, normalize_token ----

TEST(ExtractHubKeyTest, Keys) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // The key is the first non-blank segment directly after a whole "choose" or "go" segment, so
    // "chooser" does not match. In "/choose//go/second" the segment after "choose" is empty and
    // the search moves on to "go". Escapes and letter case are kept as they are, the query and
    // fragment are cut off, and text without a scheme gives no key.
    const Case cases[] = {
        {"https://ujian.sekolah.example/hub/choose/K7Q", "K7Q"},
        {"https://ujian.sekolah.example/go/k7q", "k7q"},
        {"https://a.b/GO/k7q?x=1#f", "k7q"},
        {"https://a.b/choose/%20X%2F", "%20X%2F"},
        {"https://a.b/choose//go/second", "second"},
        {"https://a.b/choose/ /go/", std::nullopt},
        {"https://a.b/hub/choose", std::nullopt},
        {"https://a.b/chooser/x", std::nullopt},
        {"ujian.sekolah.example/hub/choose/K7Q", std::nullopt},
        {"K7Q", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(extract_hub_key(c.in), c.out);
    }
}

// Other characters are dropped, not replaced by a separator, and the rest becomes upper case. The
// result can be empty, which callers have to expect.
TEST(NormalizeTokenTest, KeepsLettersDigitsAndDash) {
    EXPECT_EQ(normalize_token("  ab_c-12  "), "ABC-12");
    EXPECT_EQ(normalize_token("ujian é 2024!"), "UJIAN2024");
    EXPECT_EQ(normalize_token("__ !"), "");
}

// ---- classify_exam_url ----

TEST(ClassifyExamUrlTest, TargetsAndTokens) {
    struct Case {
        const char* name;
        std::string address;
        std::string fallback;
        EntryTarget out;
    };
    // The order of the checks decides overlapping addresses: hub, then cbt, then the form hosts.
    // For a cbt address the token comes from the query, then the third path segment, then the
    // fallback. "%20q1%2B+" decodes to " q1+ " and ends as "Q1+": an escaped plus survives, a bare
    // one is a space. That is why "token=+" is blank and the path supplies XYZ9. The fallback is
    // passed on without a change of case.
    const Case cases[] = {
        {"hub", "https://s.b/hub/choose/K7Q", "X", HubSession{"https://s.b/hub/choose/K7Q"}},
        {"hub wins over cbt", "https://s.b/cbt/HUB/CHOOSE/x", "X",
         HubSession{"https://s.b/cbt/HUB/CHOOSE/x"}},
        {"query token", "https://s.b/cbt/login?token=ab12", "F", CbtLoginTarget{"AB12"}},
        {"query code, case-insensitive name", "https://s.b/cbt/login?CODE=%20q1%2B+", "F",
         CbtLoginTarget{"Q1+"}},
        {"blank query value falls through", "https://s.b/cbt/exam/xyz9?token=+", "F",
         CbtLoginTarget{"XYZ9"}},
        {"third path segment", "https://s.b/cbt/exam/xyz9", "F", CbtLoginTarget{"XYZ9"}},
        {"only /cbt", "https://s.b/cbt", "DIRECT", CbtLoginTarget{"DIRECT"}},
        {"fallback unchanged", "https://s.b/cbt/login", "kode", CbtLoginTarget{"kode"}},
        {"longer segment counts as cbt", "https://s.b/cbtx/a", "F", CbtLoginTarget{"F"}},
        {"unparsable cbt address", "s.b/cbt/exam/xyz9", "F", CbtLoginTarget{"F"}},
        {"cbt before google forms", "https://docs.google.com/forms/cbt", "F", CbtLoginTarget{"F"}},
        {"google form", "https://DOCS.GOOGLE.COM/forms/d/e/x/viewform", "F",
         PublicGoogleForm{"https://DOCS.GOOGLE.COM/forms/d/e/x/viewform"}},
        {"google form short link", "https://forms.gle/AbC", "F",
         PublicGoogleForm{"https://forms.gle/AbC"}},
        {"google docs, not a form", "https://docs.google.com/document/d/x", "F",
         Unsupported{"https://docs.google.com/document/d/x"}},
        {"microsoft forms", "https://forms.office.com/r/x", "F",
         Unsupported{"https://forms.office.com/r/x"}},
        {"quizizz", "https://quizizz.com/join?gc=1", "F",
         Unsupported{"https://quizizz.com/join?gc=1"}},
        {"wayground", "https://wayground.com/join", "F", Unsupported{"https://wayground.com/join"}},
        {"short link", "https://s.id/ujian", "F", Unsupported{"https://s.id/ujian"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryTarget got = classify_exam_url(c.address, c.fallback);
        // Compared first so that a wrong kind shows up separately from a wrong address or token.
        EXPECT_EQ(entry_target_kind(got), entry_target_kind(c.out));
        EXPECT_EQ(got, c.out);
    }
}

// ---- resolution helpers ----

TEST(ResolutionPlanTest, Kinds) {
    using K = ResolutionPlan::Kind;
    const std::string& server = default_server_host();
    struct Case {
        std::string in;
        K kind;
        std::string code;
        std::string address;
    };
    const Case cases[] = {
        {" '\"' ", K::Empty, "", ""},
        {"https://x.id/hub/choose/ABC", K::HubKey, "ABC", ""},
        {server + "/hub/choose/ABC", K::Direct, "DIRECT", "https://" + server + "/hub/choose/ABC"},
        {"other.host/hub/choose/ABC", K::Code, "OTHERHOSTHUBCHOOSEABC", ""},
        {"HTTPS://X.ID/CBT", K::Direct, "DIRECT", "HTTPS://X.ID/CBT"},
        {"ab-12", K::Code, "AB-12", ""},
        {"_ _", K::Code, "_ _", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const ResolutionPlan plan = plan_resolution(c.in);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.code, c.code);
        EXPECT_EQ(plan.address, c.address);
    }
}

// Where normalize_token drops a bad character, this refuses the whole text: "ab_12" gives nullopt,
// not "AB12". The limit is 20 characters, tested on both sides.
TEST(ResolutionPlanTest, CbtFallbackToken) {
    EXPECT_EQ(cbt_fallback_token(" ab-12 "), "AB-12");
    EXPECT_EQ(cbt_fallback_token(std::string(20, 'a')), std::string(20, 'A'));
    EXPECT_EQ(cbt_fallback_token(std::string(21, 'a')), std::nullopt);
    EXPECT_EQ(cbt_fallback_token("ab_12"), std::nullopt);
    EXPECT_EQ(cbt_fallback_token("   "), std::nullopt);
}

} // namespace
} // namespace tavrosel::entry
