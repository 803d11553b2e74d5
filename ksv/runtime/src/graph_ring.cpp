/*
 * Keeps a reference's recent readings in a ring with slots 1 to kGraphRingSize, where head is the
 * oldest point, tail the newest and 0 in both means empty.
 */
#include "runtime/graph_ring.h"

#include "runtime/range_check.h"

namespace ksv::runtime {

namespace {

std::int16_t NextRingIndex(std::int16_t index) {
    return static_cast<std::int16_t>(index >= kGraphRingSize ? 1 : index + 1);
}

} // namespace

double ToDayNumber(const QDateTime& moment) {
    // Days count from 30.12.1899, with the time as a fraction: noon on 01.01.1900 gives 2.5.
    const qint64 days = QDate(1899, 12, 30).daysTo(moment.date());
    return static_cast<double>(days) + moment.time().msecsSinceStartOfDay() / 86400000.0;
}

void AddPoint(ReferenceRecord& reference, const QString& valueText, const QDateTime& now) {
    const double value = ReadLeadingNumber(valueText);
    // The "-999" of a missing value is dropped here by the -273 limit.
    if (reference.Graph <= 0 || value < -273) {
        return;
    }
    reference.GraphTail = NextRingIndex(reference.GraphTail);
    // A full ring gives up its oldest point. This test must precede the head's start at 1, or the
    // first point would push the head past itself.
    if (reference.GraphTail == reference.GraphHead) {
        reference.GraphHead = NextRingIndex(reference.GraphHead);
    }
    if (reference.GraphHead == 0) {
        reference.GraphHead = 1;
    }
    reference.GraphValues[static_cast<std::size_t>(reference.GraphTail)] = value;
    reference.GraphTimes[static_cast<std::size_t>(reference.GraphTail)] = ToDayNumber(now);
}

void ClearGraph(ReferenceRecord& reference) {
    reference.GraphHead = 0;
    reference.GraphTail = 0;
}

} // namespace ksv::runtime
