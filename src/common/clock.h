#pragma once

// Time for the UI thread's timers and time stamps. The client uses SystemClock; tests use
// ManualClock and advance it instead of sleeping.

#include <chrono>
#include <cstdint>

namespace tavrosel {

class Clock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    // Monotonic instant: for intervals (toast expiry, periodic checks). Never goes backwards.
    [[nodiscard]] virtual Instant now() const = 0;
    // Wall-clock time in Unix milliseconds: for time stamps written to files.
    [[nodiscard]] virtual std::uint64_t unix_ms() const = 0;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] Instant now() const override { return std::chrono::steady_clock::now(); }
    [[nodiscard]] std::uint64_t unix_ms() const override {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    }
};

// A clock that moves only when told to. Starts at an arbitrary non-zero instant.
class ManualClock final : public Clock {
public:
    [[nodiscard]] Instant now() const override { return now_; }
    [[nodiscard]] std::uint64_t unix_ms() const override { return unix_ms_; }

    void advance(Duration d) {
        now_ += d;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        if (ms > 0) {
            unix_ms_ += static_cast<std::uint64_t>(ms);
        }
    }
    void set_unix_ms(std::uint64_t ms) { unix_ms_ = ms; }

private:
    Instant now_ = Instant{} + std::chrono::hours(1);
    std::uint64_t unix_ms_ = 1'700'000'000'000;
};

} // namespace tavrosel
