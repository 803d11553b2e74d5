#pragma once

// The selection of events ("Избранные события..."): the state the dialog edits and the query
// it turns into. The query is a text of the query dialect; the engine translates it strictly
// and binds every value, and the texts that reach it are checked here first.

#include "reader/event_set.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace els {

// The five fixed items of the list, in order, and their Event texts.
inline constexpr int kFixedItems = 5;
QString fixedItemEvent(int item); // item 1..5
// The last item of the list, after the references, is kAcknowledgementText: the
// acknowledgements of alarms.

struct SelectionState {
    bool timeFilterOn = false;
    QString fromDate; // month/day/year with slashes, e.g. 02/14/2009
    QString toDate;
    QString fromTime; // as typed, trimmed
    QString toTime;
    QList<bool> itemSelection;       // per list item, in list order
    QList<int> selectableReferences; // LoggedReferences of the last open
};

// A date typed as day.month.year ("1.2.2009", "01.02.2009", "1.2.09"), or nothing.
std::optional<QDate> parseDayMonthYear(const QString& text);
// A time typed as "h:mm" or "h:mm:ss", or nothing.
std::optional<QTime> parseTimeOfDay(const QString& text);

// "dd.mm.yyyy" <-> "mm/dd/yyyy".
QString toMonthDayYear(const QDate& date);
QString monthDayYearToDayMonthYear(const QString& monthDayYear);

// The query of a selection: "Select * From Protocol Where " + the condition of the selected
// items (1..5 the fixed kinds, then the references of `selectableReferences` in order, then the
// acknowledgements) and of the time window + " Order by EventDate, EventTime". Empty when nothing
// is selected and no time window applies, or when the window's texts are no dates and times.
QString selectionQuery(const SelectionState& state);

} // namespace els
