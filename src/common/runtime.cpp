/*
 * Starts and stops the worker threads that run the shared io_context.
 */
#include "common/runtime.h"

#include <exception>

namespace tavrosel {

// The work guard keeps run() from returning while no task is waiting.
Runtime::Runtime() : guard_(asio::make_work_guard(context_)) {}

Result<std::unique_ptr<Runtime>> Runtime::start() {
    std::unique_ptr<Runtime> rt(new Runtime());
    try {
        for (int i = 0; i < WORKER_THREADS; ++i) {
            rt->workers_.emplace_back([ctx = &rt->context_] { ctx->run(); });
        }
    } catch (const std::exception& ex) {
        // Returning destroys `rt`, whose destructor joins the threads already started.
        return Error{std::string("Async runtime gagal dijalankan: ") + ex.what()};
    }
    return rt;
}

Runtime::~Runtime() {
    guard_.reset();
    // Without stop(), the joins below would wait for outstanding tasks.
    context_.stop();
    for (auto& t : workers_) {
        if (t.joinable()) {
            t.join();
        }
    }
}

} // namespace tavrosel
