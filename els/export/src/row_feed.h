#pragma once

// The rows of one run, read on a thread of their own while the caller writes the target:
// reading the source costs about as much as writing the target, and on two cores the two
// overlap. Rows cross in batches; at most kBatchesInFlight exist at a time, so memory stays
// flat however many rows there are. The feed alone uses `rows` until it is destroyed.
//
//   RowFeed feed(rows, RunOrder::Written);
//   SourceRow row;
//   while (auto more = feed.next(row)) { if (!*more) break; write(row); }

#include "source_rows.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace els::exports {

class RowFeed {
public:
    // Starts the run on the reading thread.
    RowFeed(SourceRows& rows, RunOrder order);
    // Stops the reading thread, rows left or not.
    ~RowFeed();
    RowFeed(const RowFeed&) = delete;
    RowFeed& operator=(const RowFeed&) = delete;

    // As SourceRows::next: true with a row (its texts valid until the next call), false at the
    // end, or why the run could not be read.
    dbengine::Result<bool> next(SourceRow& row);
    // The run ended at a row out of the query's order (SourceRows::wentOutOfOrder).
    bool wentOutOfOrder() const { return outOfOrder_; }

private:
    struct Batch;
    void read(SourceRows& rows, RunOrder order);
    // Queues a batch for the caller, waiting while the queue is full; false when stopping.
    bool hand(std::unique_ptr<Batch> batch);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> ready_;
    bool stopping_ = false;
    std::unique_ptr<Batch> current_; // the caller's batch
    std::size_t taken_ = 0;
    bool outOfOrder_ = false;
    std::thread reader_;
};

} // namespace els::exports
