/*
 * Moves rows from a reading thread to the caller through a bounded queue of batches. The reader
 * fills a batch with copied rows and texts, queues it and starts another; the caller empties its
 * current batch before it takes the next. One mutex guards the queue and the stop flag, and one
 * condition variable wakes both sides. The final batch carries the outcome of the run, so an error
 * or a break in order reaches the caller only after the rows read before it.
 */
#include "row_feed.h"

#include <array>
#include <vector>

namespace els::exports {

namespace {

constexpr std::size_t kRowsPerBatch = 4096;
// Limits the queued batches, here 3 * 4096 = 12288 rows; one more batch may be filling and another
// may be with the caller.
constexpr std::size_t kBatchesInFlight = 3;

} // namespace

// Rows with their texts copied out of the source, which keeps them only until its next row.
struct RowFeed::Batch {
    // Where a text of a row lies in `bytes`; offset -1: none.
    struct Span {
        qsizetype offset = -1;
        qsizetype size = 0;
    };
    // dateText, timeText, event, description.
    using Spans = std::array<Span, 4>;

    void add(const SourceRow& row) {
        Spans spans;
        auto keep = [&](std::size_t i, std::optional<QByteArrayView> text) {
            if (!text)
                return;
            // An offset is stored because appending may move the buffer. A present but empty text
            // gets a valid offset with size 0, which keeps it distinct from a missing one.
            spans[i] = {bytes.size(), text->size()};
            bytes.append(*text);
        };
        keep(0, row.dateText);
        keep(1, row.timeText);
        keep(2, row.event);
        keep(3, row.description);
        rows.push_back(row);
        texts.push_back(spans);
    }

    void give(std::size_t i, SourceRow& row) const {
        // The copied row still holds views into the source's old memory, so all four texts are
        // replaced below.
        row = rows[i];
        const Spans& spans = texts[i];
        auto view = [&](const Span& span) {
            return QByteArrayView(bytes.constData() + span.offset, span.size);
        };
        auto text = [&](const Span& span) {
            return span.offset < 0 ? std::optional<QByteArrayView>() : view(span);
        };
        row.dateText = spans[0].offset < 0 ? QByteArrayView() : view(spans[0]);
        row.timeText = spans[1].offset < 0 ? QByteArrayView() : view(spans[1]);
        row.event = text(spans[2]);
        row.description = text(spans[3]);
    }

    std::vector<SourceRow> rows; // texts are given from `bytes` when a row is taken
    std::vector<Spans> texts;
    QByteArray bytes;
    bool last = false; // no batch follows; then, why:
    std::optional<dbengine::Error> error;
    bool outOfOrder = false;
};

// The thread starts here and uses the mutex, queue and flags at once, so reader_ must stay the
// last member declared.
RowFeed::RowFeed(SourceRows& rows, RunOrder order)
    : reader_([this, &rows, order] { read(rows, order); }) {}

RowFeed::~RowFeed() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Wakes a reader waiting on a full queue; hand() then refuses its batch and read() returns,
    // which lets the join finish.
    changed_.notify_all();
    reader_.join();
}

void RowFeed::read(SourceRows& rows, RunOrder order) {
    auto batch = std::make_unique<Batch>();
    batch->last = true;
    if (auto st = rows.start(order); !st) {
        batch->error = st.error();
        hand(std::move(batch));
        return;
    }
    batch->last = false;
    SourceRow row;
    for (;;) {
        auto more = rows.next(row);
        if (!more || !*more) {
            batch->last = true;
            if (!more)
                batch->error = more.error();
            // Set before the hand-over, since the batch belongs to the caller afterwards. These
            // last rows may be fewer than a full batch, or none.
            batch->outOfOrder = rows.wentOutOfOrder();
            hand(std::move(batch));
            return;
        }
        batch->add(row);
        if (batch->rows.size() == kRowsPerBatch) {
            if (!hand(std::move(batch)))
                return;
            batch = std::make_unique<Batch>();
        }
    }
}

bool RowFeed::hand(std::unique_ptr<Batch> batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || ready_.size() < kBatchesInFlight; });
    if (stopping_)
        return false;
    ready_.push_back(std::move(batch));
    changed_.notify_all();
    return true;
}

dbengine::Result<bool> RowFeed::next(SourceRow& row) {
    for (;;) {
        if (current_ && taken_ < current_->rows.size()) {
            current_->give(taken_++, row);
            return true;
        }
        // Checked before waiting: nothing follows the last batch, so a wait would never end.
        // Further calls repeat the same outcome.
        if (current_ && current_->last) {
            if (current_->error)
                return *current_->error;
            outOfOrder_ = current_->outOfOrder;
            return false;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty(); });
        current_ = std::move(ready_.front());
        ready_.pop_front();
        taken_ = 0;
        // A place in the queue is free again, so a waiting reader can go on.
        changed_.notify_all();
    }
}

} // namespace els::exports
