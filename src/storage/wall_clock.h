#pragma once

// The wall clock for time stamps in file names and records that no test needs to steer; code
// under a test's clock takes a Clock (common/clock.h) instead.

#include <cstdint>

namespace tavrosel::storage {

// Wall-clock time since 1970-01-01 UTC, truncated; 0 for a clock set before 1970.
[[nodiscard]] std::uint64_t now_unix_secs();
[[nodiscard]] std::uint64_t now_unix_ms();

} // namespace tavrosel::storage
