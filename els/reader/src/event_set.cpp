/*
 * Answers questions about a loaded set of events: the kind of an event text, the span the set
 * covers and the reference with a given Pos. The span comes from the first and the last event
 * without a search, so the events must already be in time order. An empty set gives null dates and
 * times, empty texts and zero seconds.
 */
#include "reader/event_set.h"

namespace els {

// A saved value is known by a fragment anywhere in the text and is tested first, an
// acknowledgement by how the text begins. The other kinds need the exact text, letter case
// included; one extra space makes the event Other.
EventKind classifyEvent(const QString& text) {
    if (text.contains(QStringLiteral("Сохранение знач")))
        return EventKind::ValueSaved;
    if (text == QStringLiteral("Создание файла протокола"))
        return EventKind::FileCreated;
    if (text == QStringLiteral("Запуск процесса"))
        return EventKind::ProcessStarted;
    if (text == QStringLiteral("Приостановка процесса"))
        return EventKind::ProcessPaused;
    if (text == QStringLiteral("Завершение процесса"))
        return EventKind::ProcessStopped;
    if (text == QStringLiteral("Закрытие окна сообщений"))
        return EventKind::MessagesClosed;
    if (text.startsWith(kAcknowledgementText))
        return EventKind::Acknowledged;
    return EventKind::Other;
}

QString stampText(const QDate& date, const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') +
           date.toString(QStringLiteral("dd.MM.yyyy"));
}

QDate EventSet::firstDate() const {
    return events.empty() ? QDate() : events.front().date();
}

QTime EventSet::firstTime() const {
    return events.empty() ? QTime() : events.front().time();
}

QDate EventSet::lastDate() const {
    return events.empty() ? QDate() : events.back().date();
}

QTime EventSet::lastTime() const {
    return events.empty() ? QTime() : events.back().time();
}

QDateTime EventSet::beginStamp() const {
    return events.empty() ? QDateTime() : QDateTime(firstDate(), firstTime());
}

QDateTime EventSet::endStamp() const {
    return events.empty() ? QDateTime() : QDateTime(lastDate(), lastTime());
}

qint64 EventSet::totalSeconds() const {
    return events.empty() ? 0 : events.back().stamp() - events.front().stamp();
}

QString EventSet::beginTimeText() const {
    return events.empty() ? QString() : stampText(firstDate(), firstTime());
}

QString EventSet::endTimeText() const {
    return events.empty() ? QString() : stampText(lastDate(), lastTime());
}

// Searches from the end, so the last of several entries with one Pos wins: among Pos 4, 7, 4 a
// search for 4 gives index 2. The pointer leads into references and holds only while that list is
// unchanged.
const ReferenceInfo* EventSet::referenceByPos(int pos) const {
    for (qsizetype i = references.size() - 1; i >= 0; --i) {
        if (references[i].pos == pos)
            return &references[i];
    }
    return nullptr;
}

} // namespace els
