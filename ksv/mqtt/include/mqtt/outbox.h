// The messages on their way to the broker, between the run's thread and the client's. Bounded:
// a retained message (a value, a state, the status) replaces a pending one of its topic in
// place, as only the latest matters; a message not retained (an alarm message or event) is
// never merged with another. When the outbox is full all the same, the oldest pending message
// is dropped, whichever kind it is. Both are counted. It also keeps the latest retained message of
// every topic, so that after a reconnect (a broker that restarted has forgotten them) all go out
// again.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>

namespace ksv::mqtt {

struct Message {
    QByteArray topic;
    QByteArray payload;
    bool retain = true;
    int qos = 1;

    bool operator==(const Message&) const = default;
};

struct Dropped {
    std::size_t superseded = 0; // older values replaced by newer ones of their topic
    std::size_t overflowed = 0; // the oldest messages of a full outbox
};

class Outbox {
public:
    explicit Outbox(std::size_t capacity);

    void push(Message message);
    // The oldest pending message.
    std::optional<Message> pop();
    // The latest retained message of every topic not pending now, queued again.
    void requeueRetained();
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }
    // Dropped since the last call.
    Dropped takeDropped();

private:
    using Queue = std::list<Message>;

    mutable std::mutex mutex_;
    const std::size_t capacity_;
    Queue queue_;
    std::map<QByteArray, Queue::iterator> pendingRetained_;
    std::map<QByteArray, QByteArray> latestRetained_;
    Dropped dropped_;
};

} // namespace ksv::mqtt
