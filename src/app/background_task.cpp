#include "app/background_task.h"

#include <exception>

#include "common/coroutine_frames.h"
#include "storage/activity_log.h"

namespace tavrosel::app {

asio::awaitable<void> run_background_task(BackgroundTask task, TaskSender sender) {
    std::optional<TaskEvent> event;
    std::optional<std::string> thrown;
    try {
        event = co_await std::move(task.work);
    } catch (const std::exception& e) {
        thrown = e.what();
    } catch (...) {
        thrown = "pengecualian tak dikenal";
    }
    if (thrown) {
        // Logging and the stand-in must not throw out of here either: the task would vanish.
        try {
            storage::log_activity("TASK_ERROR", task.name + ": " + *thrown);
        } catch (...) {
        }
        try {
            event = task.instead ? task.instead(*thrown) : std::nullopt;
        } catch (...) {
            event.reset();
        }
    }
    if (event) {
        sender.send(std::move(*event));
    }
}

} // namespace tavrosel::app
