// The system's SHA-256 (OpenSSL on Linux, CNG on Windows): one table of known answers for both.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/sha256.h"

namespace tavrosel::platform {
namespace {

TEST(Sha256Test, KnownAnswersWholeAndInPieces) {
    struct Case {
        const char* name;
        std::string input;
        const char* digest;
    };
    // FIPS 180-2, appendix B (B.1 "abc", B.2 the 448-bit message, B.3 a million 'a'), and the
    // empty message.
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sha256_hex(c.input), c.digest);
        // Fed in uneven pieces, as a file read in blocks is.
        Sha256 digest;
        for (size_t at = 0; at < c.input.size(); at += 65537) {
            const size_t n = std::min<size_t>(65537, c.input.size() - at);
            digest.update(c.input.data() + at, n);
        }
        const auto hex = digest.finish();
        ASSERT_TRUE(hex.ok()) << hex.message();
        EXPECT_EQ(*hex, c.digest);
    }
}

TEST(Sha256Test, FinishTwiceFailsInsteadOfGivingAnotherDigest) {
    Sha256 digest;
    digest.update("abc", 3);
    ASSERT_TRUE(digest.finish().ok());
    EXPECT_FALSE(digest.finish().ok());
}

TEST(Sha256Test, ConstantTimeEqual) {
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_TRUE(constant_time_equal("", ""));
    EXPECT_FALSE(constant_time_equal("abc", "abd"));
    EXPECT_FALSE(constant_time_equal("abc", "abcd"));
}

} // namespace
} // namespace tavrosel::platform
