#pragma once

// A background task as the application starts it: its work, which ends with the event to send,
// and the event that stands in when the work throws.
//
// Trap: a coroutine handed to the runtime with asio::detached drops an exception silently. Such a
// task would never send its event, and the busy text it set would stay on the screen for good.
// Every task therefore runs inside run_background_task, which catches whatever escapes the work,
// logs it to the activity log ("TASK_ERROR") and sends the stand-in event instead.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>

#include "app/task_events.h"

namespace tavrosel::app {

struct BackgroundTask {
    // Names the task in the activity log: "ping", "resolve", "cbt_submit".
    std::string name;
    // The task's requests, ending with the event to send; nothing sends none (a failed count of
    // active tokens).
    asio::awaitable<std::optional<TaskEvent>> work;
    // The event sent instead when `work` throws, made from the exception's text; it carries what
    // must not be lost (a submission to queue). Nothing: none is sent.
    std::function<std::optional<TaskEvent>(const std::string& what)> instead;
};

// `work` as the work of a BackgroundTask: its event, wrapped.
template <typename Event>
asio::awaitable<std::optional<TaskEvent>> event_of(asio::awaitable<Event> work) {
    // Named: GCC 12 mishandles temporaries inside `co_return co_await`.
    Event event = co_await std::move(work);
    co_return TaskEvent(std::move(event));
}
template <typename Event>
asio::awaitable<std::optional<TaskEvent>> event_of(asio::awaitable<std::optional<Event>> work) {
    std::optional<Event> event = co_await std::move(work);
    if (!event) {
        co_return std::nullopt;
    }
    co_return TaskEvent(std::move(*event));
}

// Runs `task` to its end and sends its event, or the stand-in after an exception. Never throws.
// On a worker thread of the runtime. Trap: awaited inside another coroutine, it must get a named
// task (std::move(task)); GCC 12 frees the text of a braced temporary argument twice there.
asio::awaitable<void> run_background_task(BackgroundTask task, TaskSender sender);

} // namespace tavrosel::app
