/*
 * Checks one-shot hashing against known digests, then checks that feeding the same text in pieces
 * gives the same digest.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/sha256.h"

namespace tavrosel {
namespace {

TEST(Sha256Test, KnownAnswers) {
    // FIPS 180-2, appendix B.1 and B.2, and the digest of no bytes.
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(sha256_hex(c.input), c.digest);
    }
}

TEST(Sha256Test, PiecesHashLikeTheWhole) {
    const std::string whole = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha256 digest;
    // The 56 bytes go in as eight pieces of 7. At 56 bytes the SHA-256 padding no longer fits in
    // the first 64-byte block, so finish() has to process a second one.
    for (size_t at = 0; at < whole.size(); at += 7) {
        const std::string piece = whole.substr(at, 7);
        digest.update(piece.data(), piece.size());
    }
    digest.update(nullptr, 0); // an empty piece changes nothing
    auto hex = digest.finish();
    // finish() returns a result that can fail, so it is checked before it is dereferenced.
    ASSERT_TRUE(hex.ok()) << hex.message();
    EXPECT_EQ(*hex, sha256_hex(whole));
}

} // namespace
} // namespace tavrosel
