#pragma once

// SHA-256 from the system's own cryptography: OpenSSL on Linux, CNG (BCryptHash) on Windows.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavrosel::platform {

// An incremental SHA-256. A step the system refuses makes finish() fail.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t len);
    // The digest as 64 lower-case hex digits. Once only; the error says that SHA-256 is missing.
    [[nodiscard]] Result<std::string> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of `bytes` as 64 lower-case hex digits; empty when the system cannot compute it
// (an empty text matches no expected hash, so a broken digest never lets anything through).
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// Equal texts, compared in a time that does not depend on where they differ.
[[nodiscard]] bool constant_time_equal(std::string_view a, std::string_view b);

} // namespace tavrosel::platform
