#pragma once

#include <thread>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "common/result.h"

namespace tavrosel {

// The async runtime: one io_context run by exactly 2 worker threads. A background task is a
// coroutine (asio::awaitable<void>) spawned here; it must never block a worker thread (no blocking
// I/O, no sleep) and must catch its own exceptions.
class Runtime {
public:
    static constexpr int WORKER_THREADS = 2;

    // Starts the worker threads; the error says why the runtime could not start.
    static Result<std::unique_ptr<Runtime>> start();
    ~Runtime(); // stops the context and joins the workers; outstanding tasks are abandoned

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    [[nodiscard]] asio::io_context& context() { return context_; }
    [[nodiscard]] asio::io_context::executor_type executor() { return context_.get_executor(); }

    // Hands a task to the runtime and returns at once.
    template <typename Awaitable> void spawn(Awaitable&& task) {
        asio::co_spawn(context_, std::forward<Awaitable>(task), asio::detached);
    }

private:
    Runtime();
    asio::io_context context_{WORKER_THREADS};
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> workers_;
};

} // namespace tavrosel
