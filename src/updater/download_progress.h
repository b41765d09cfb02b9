#pragma once

// What the running update download has received, written by the HTTP engine's thread and read by
// the frame. Only atomics: the task never touches the application state.

#include <atomic>
#include <cstdint>
#include <optional>

namespace tavrosel::updater {

class DownloadProgress {
public:
    // Engine thread, while the body arrives.
    void report(std::uint64_t received, std::optional<std::uint64_t> total) {
        total_.store(total.value_or(0), std::memory_order_relaxed);
        received_.store(received, std::memory_order_release);
    }
    [[nodiscard]] std::uint64_t received() const {
        return received_.load(std::memory_order_acquire);
    }
    // Nothing while the server sent no length.
    [[nodiscard]] std::optional<std::uint64_t> total() const {
        const std::uint64_t t = total_.load(std::memory_order_relaxed);
        return t == 0 ? std::nullopt : std::optional<std::uint64_t>(t);
    }

private:
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> total_{0};
};

} // namespace tavrosel::updater
