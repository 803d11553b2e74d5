#pragma once

// The graph cursor (`RepositionLine`) and clicks on the plot: where the cursor of a record
// stands, the text line that describes the record, and which record a click lands on.

#include "graph/screen_graph.h"

#include <reader/event_set.h>

#include <QPoint>
#include <QString>

namespace els::graph {

// The cursor of record `index`: x of its time; y of its value for a value-saving event,
// else -10 (above the plot); a y of 0 also becomes -10.
QPoint cursorPosition(const EventSet& set, const ScreenScales& scales, qsizetype index);

// "Время: 10:15:00, 14.02.2009. Событие: сохранение значения 12.5"
QString readoutText(const EventSet& set, qsizetype index);

// The record a click at `clickX` moves the current record to, starting from `current`: it
// steps from the cursor towards the click (jumping first to the first or last record when
// the click is nearer to that end) and stops on the record whose x is nearest to the click.
qsizetype recordForClick(const EventSet& set, const ScreenScales& scales, qsizetype current,
                         int clickX);

} // namespace els::graph
