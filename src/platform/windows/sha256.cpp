#include "platform/sha256.h"

#include <climits>

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

namespace tavrosel::platform {

namespace {

constexpr ULONG DIGEST_BYTES = 32;

bool succeeded(NTSTATUS status) { return status >= 0; }

} // namespace

// CNG's SHA-256: one algorithm provider and one hash object per digest (the provider is cheap to
// open and this keeps the class free of shared state between threads).
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;

    ~State() {
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
        if (algorithm != nullptr) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ok =
        succeeded(
            BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t len) {
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    // BCryptHashData takes a ULONG length: feed larger blocks in pieces.
    while (state_->ok && len > 0) {
        const ULONG piece = len > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(len);
        state_->ok = succeeded(BCryptHashData(state_->hash, bytes, piece, 0));
        bytes += piece;
        len -= piece;
    }
}

Result<std::string> Sha256::finish() {
    UCHAR md[DIGEST_BYTES] = {};
    if (!state_->ok || !succeeded(BCryptFinishHash(state_->hash, md, DIGEST_BYTES, 0))) {
        state_->ok = false;
        return Error{"SHA-256 tidak tersedia"};
    }
    state_->ok = false;
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::size_t{DIGEST_BYTES} * 2);
    for (const UCHAR b : md) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 0x0f];
    }
    return out;
}

} // namespace tavrosel::platform
