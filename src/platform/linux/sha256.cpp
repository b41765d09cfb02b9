#include "platform/sha256.h"

#include <openssl/evp.h>

namespace tavrosel::platform {

namespace {

struct DigestCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string to_hex(const unsigned char* bytes, unsigned len) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<std::size_t>(len) * 2);
    for (unsigned i = 0; i < len; ++i) {
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 0x0f];
    }
    return out;
}

} // namespace

struct Sha256::State {
    std::unique_ptr<EVP_MD_CTX, DigestCtxFree> ctx{EVP_MD_CTX_new()};
    bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ok = state_->ctx && EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t len) {
    if (state_->ok && len > 0) {
        state_->ok = EVP_DigestUpdate(state_->ctx.get(), data, len) == 1;
    }
}

Result<std::string> Sha256::finish() {
    unsigned char md[EVP_MAX_MD_SIZE] = {};
    unsigned len = 0;
    if (!state_->ok || EVP_DigestFinal_ex(state_->ctx.get(), md, &len) != 1) {
        state_->ok = false;
        return Error{"SHA-256 tidak tersedia"};
    }
    state_->ok = false;
    return to_hex(md, len);
}

} // namespace tavrosel::platform
