#pragma once

// SHA-256 (FIPS 180-2), the one digest of the client: the emergency password and the update
// installer are both checked with it. Hex is lower case.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavrosel {

// The 64-digit hex digest of `bytes`; empty when the digest cannot be computed, which matches no
// expected digest, so a broken digest never lets anything through.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// A digest built in pieces (a file read in blocks).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t len);
    // The hex digest of everything given so far; "SHA-256 tidak tersedia" when a step failed.
    [[nodiscard]] Result<std::string> finish();

private:
    struct Context;
    std::unique_ptr<Context> ctx_;
    bool ok_ = false;
};

} // namespace tavrosel
