#pragma once

// Runs a function on a thread with a small, fixed stack: a Windows thread gets 1 MB by default,
// where a Linux thread gets 8 MB, so a recursion that survives here on an ordinary thread can
// still take the client down on the lab PCs.

#include <cstddef>
#include <functional>
#include <stdexcept>

#include <pthread.h>

namespace tavrosel::testing {

inline constexpr std::size_t WINDOWS_THREAD_STACK = std::size_t{1024} * 1024;

// Runs `fn` to its end on a new thread whose stack is `stack_bytes`, and waits for it. A stack
// overflow in `fn` ends the test program (that is the failure this helper exists to show).
inline void run_on_small_stack(const std::function<void()>& fn,
                               std::size_t stack_bytes = WINDOWS_THREAD_STACK) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
        pthread_attr_destroy(&attr);
        throw std::runtime_error("pthread_attr_setstacksize failed");
    }
    pthread_t thread;
    auto* task = const_cast<std::function<void()>*>(&fn);
    const int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            (*static_cast<std::function<void()>*>(arg))();
            return nullptr;
        },
        task);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        throw std::runtime_error("pthread_create failed");
    }
    pthread_join(thread, nullptr);
}

} // namespace tavrosel::testing
