/*
 * Builds the Select text for the Protocol table from the ticked list items and the time filter,
 * and converts the dates and times used around it. selectionQuery() walks the list in a fixed
 * order (fixed events, selectable references, the acknowledgement entry), turns ticked items into
 * conditions and joins them with the time range. The state holds dates as MM/dd/yyyy, the form put
 * between # signs in the query. An empty result means that there is no condition or that the time
 * filter cannot be read.
 */
#include "reader/selection_query.h"

#include <QRegularExpression>
#include <QStringList>

namespace els {

// The texts are compared with Event for equality, so they must match the stored ones.
// selectionQuery() asks for items up to kFixedItems, and an item without a case here would be
// compared with an empty text.
QString fixedItemEvent(int item) {
    switch (item) {
    case 1:
        return QStringLiteral("Создание файла протокола");
    case 2:
        return QStringLiteral("Запуск процесса");
    case 3:
        return QStringLiteral("Приостановка процесса");
    case 4:
        return QStringLiteral("Завершение процесса");
    case 5:
        return QStringLiteral("Закрытие окна сообщений");
    default:
        return {};
    }
}

std::optional<QDate> parseDayMonthYear(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4}|[0-9]{2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    // Decided by the number of digits, not by the value: "29" is 2029 and "30" is 1930, while
    // "0029" stays 29 and is refused below.
    if (m.captured(3).size() == 2)
        year += year < 30 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid() || year < 100)
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTimeOfDay(const QString& text) {
    // The forms the query dialect takes between # signs.
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(),
                     m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString toMonthDayYear(const QDate& date) {
    return date.toString(QStringLiteral("MM/dd/yyyy"));
}

// "02/03/2024", the third of February, becomes "03.02.2024"; a text that is no such date gives an
// empty string.
QString monthDayYearToDayMonthYear(const QString& monthDayYear) {
    const QDate date = QDate::fromString(monthDayYear, QStringLiteral("MM/dd/yyyy"));
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString selectionQuery(const SelectionState& state) {
    QStringList references;
    QStringList kinds;
    for (qsizetype i = 0; i < state.itemSelection.size(); ++i) {
        if (!state.itemSelection[i])
            continue;
        // Items count from 1, list positions from 0. Position kFixedItems is the first selectable
        // reference, and the one after the last reference is the acknowledgement entry.
        const int item = int(i) + 1;
        if (item <= kFixedItems) {
            kinds.append(QStringLiteral("Event = '%1'").arg(fixedItemEvent(item)));
        } else if (i - kFixedItems < state.selectableReferences.size()) {
            references.append(
                QStringLiteral("Reference = %1").arg(state.selectableReferences[i - kFixedItems]));
        } else if (i - kFixedItems == state.selectableReferences.size()) {
            kinds.append(QStringLiteral("Event Like '%1*'").arg(kAcknowledgementText));
        }
    }
    QString referenceCondition;
    // The inner brackets are needed because `and` binds tighter than `or`: without them the event
    // test would apply to the first reference alone.
    if (!references.isEmpty())
        referenceCondition = QStringLiteral("Event Like 'Сохранение знач*' and (") +
                             references.join(QStringLiteral(" or ")) + QLatin1Char(')');
    const QString kindCondition = kinds.join(QStringLiteral(" or "));

    QString timeCondition;
    if (state.timeFilterOn) {
        const QDate d1 = QDate::fromString(state.fromDate, QStringLiteral("MM/dd/yyyy"));
        const QDate d2 = QDate::fromString(state.toDate, QStringLiteral("MM/dd/yyyy"));
        // The parsed values serve as a check; the query takes the texts of the state unchanged.
        if (!d1.isValid() || !d2.isValid() || !parseTimeOfDay(state.fromTime) ||
            !parseTimeOfDay(state.toTime))
            return {};
        const QString& t1 = state.fromTime;
        const QString& t2 = state.toTime;
        // From 01/05/2024 22:00 to 01/07/2024 06:00 this takes all of 6 January, 5 January from
        // 22:00 and 7 January up to 06:00. A single day needs its own form: with equal dates the
        // last two parts, joined by `or`, would let through times outside the range.
        if (state.fromDate != state.toDate)
            timeCondition = QStringLiteral("(EventDate > #%1# and EventDate < #%2#) or "
                                           "(EventDate = #%1# and EventTime >= #%3#) or "
                                           "(EventDate = #%2# and EventTime <= #%4#)")
                                .arg(state.fromDate, state.toDate, t1, t2);
        else
            timeCondition = QStringLiteral("EventDate = #%1# and EventTime >= #%2# and "
                                           "EventTime <= #%3#")
                                .arg(state.fromDate, t1, t2);
    }

    QString result;
    if (!referenceCondition.isEmpty() && !kindCondition.isEmpty())
        result = QLatin1Char('(') + referenceCondition + QStringLiteral(") or (") + kindCondition +
                 QLatin1Char(')');
    else
        result = referenceCondition.isEmpty() ? kindCondition : referenceCondition;
    if (!timeCondition.isEmpty())
        result = result.isEmpty() ? timeCondition
                                  : QLatin1Char('(') + result + QStringLiteral(") and (") +
                                        timeCondition + QLatin1Char(')');
    if (result.isEmpty())
        return {};
    return QStringLiteral("Select * From Protocol Where ") + result +
           QStringLiteral(" Order by EventDate, EventTime");
}

} // namespace els
