#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrosel {

// Unbounded multi-producer, single-consumer queue. Producers never block for long (one short
// lock per push); the consumer drains with try_pop and never waits. Events come out in the order
// they went in.
template <typename T> class EventQueue {
public:
    void push(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(value));
    }

    // The oldest waiting event, or nothing when the queue is empty.
    [[nodiscard]] std::optional<T> try_pop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) {
            return std::nullopt;
        }
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    [[nodiscard]] bool empty() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> items_;
};

// The sending end handed to tasks. Sending after the receiver is gone drops the event silently.
template <typename T> class EventSender {
public:
    EventSender() = default;
    explicit EventSender(std::weak_ptr<EventQueue<T>> queue) : queue_(std::move(queue)) {}

    void send(T value) const {
        if (auto q = queue_.lock()) {
            q->push(std::move(value));
        }
    }

private:
    std::weak_ptr<EventQueue<T>> queue_;
};

// The receiving end, owned by the UI thread.
template <typename T> class EventChannel {
public:
    EventChannel() : queue_(std::make_shared<EventQueue<T>>()) {}
    [[nodiscard]] EventSender<T> sender() const { return EventSender<T>(queue_); }
    [[nodiscard]] std::optional<T> try_receive() { return queue_->try_pop(); }

private:
    std::shared_ptr<EventQueue<T>> queue_;
};

} // namespace tavrosel
