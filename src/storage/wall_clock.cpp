#include "storage/wall_clock.h"

#include "common/clock.h"

namespace tavrosel::storage {

std::uint64_t now_unix_secs() { return now_unix_ms() / 1000; }

std::uint64_t now_unix_ms() { return SystemClock{}.unix_ms(); }

} // namespace tavrosel::storage
