/*
 * Holds outgoing messages in a bounded queue, with at most one waiting message per retained topic.
 * push records the newest retained payload, which outlives pop, so requeueRetained can queue it
 * again. One mutex guards the queue, both maps and the drop counters.
 */
#include "mqtt/outbox.h"

namespace ksv::mqtt {

Outbox::Outbox(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

void Outbox::push(Message message) {
    const std::lock_guard lock(mutex_);
    if (message.retain) {
        latestRetained_[message.topic] = message.payload;
        if (const auto pending = pendingRetained_.find(message.topic);
            pending != pendingRetained_.end()) {
            *pending->second = std::move(message);
            ++dropped_.superseded;
            return;
        }
    }
    if (queue_.size() >= capacity_) {
        // The index holds iterators into the queue, so its entry goes before the element does;
        // otherwise the next push for that topic would write through a dangling iterator.
        if (queue_.front().retain) {
            pendingRetained_.erase(queue_.front().topic);
        }
        queue_.pop_front();
        ++dropped_.overflowed;
    }
    queue_.push_back(std::move(message));
    if (queue_.back().retain) {
        pendingRetained_[queue_.back().topic] = std::prev(queue_.end());
    }
}

std::optional<Message> Outbox::pop() {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return std::nullopt;
    }
    Message m = std::move(queue_.front());
    queue_.pop_front();
    if (m.retain) {
        pendingRetained_.erase(m.topic);
    }
    return m;
}

void Outbox::requeueRetained() {
    const std::lock_guard lock(mutex_);
    for (const auto& [topic, payload] : latestRetained_) {
        if (pendingRetained_.count(topic) == 0) {
            // A full queue keeps what is waiting: the topic counts as overflowed, and its payload
            // stays recorded for a later call.
            if (queue_.size() >= capacity_) {
                ++dropped_.overflowed;
                continue;
            }
            queue_.push_back({topic, payload, true, 1});
            pendingRetained_[topic] = std::prev(queue_.end());
        }
    }
}

std::size_t Outbox::size() const {
    const std::lock_guard lock(mutex_);
    return queue_.size();
}

Dropped Outbox::takeDropped() {
    const std::lock_guard lock(mutex_);
    return std::exchange(dropped_, {});
}

} // namespace ksv::mqtt
