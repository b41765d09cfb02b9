/*
 * Wraps OpenSSL's EVP digest so that one flag, ok_, carries a failure from setup through each
 * update to finish, where it becomes an Error; sha256_hex runs that whole sequence for one buffer.
 */
#include "common/sha256.h"

#include <array>

#include <openssl/evp.h>

namespace tavrosel {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Context>()) {
    ok_ = ctx_->md != nullptr && EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr) == 1;
}

// Defined here, where Context is complete, because the unique_ptr in the header must be able to
// delete it.
Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t len) {
    if (ok_ && len > 0) {
        ok_ = EVP_DigestUpdate(ctx_->md, data, len) == 1;
    }
}

// Finalises the context, so call it once, after the last update.
Result<std::string> Sha256::finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned len = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_->md, md.data(), &len) != 1) {
        return Error{"SHA-256 tidak tersedia"};
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<std::size_t>(len) * 2);
    for (unsigned i = 0; i < len; ++i) {
        out += DIGITS[md[i] >> 4];
        out += DIGITS[md[i] & 0x0f];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    auto hex = digest.finish();
    return hex ? std::move(hex).value() : std::string();
}

} // namespace tavrosel
