#pragma once

#include <project/project_model.h>

#include <QDateTime>
#include <QString>

namespace ksv::runtime {

// Date and time as days since 30 December 1899, the fraction being the time of day.
double ToDayNumber(const QDateTime& moment);

// Appends the reading `valueText` to the reference's graph ring, dropping the oldest point
// when the ring is full. Nothing is added when the reference shows no graph or the reading is
// no value (below -273).
void AddPoint(ReferenceRecord& reference, const QString& valueText, const QDateTime& now);

// Empties the graph ring.
void ClearGraph(ReferenceRecord& reference);

} // namespace ksv::runtime
