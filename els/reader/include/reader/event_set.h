#pragma once

// The report viewer's loaded data: the events of one query result in result order, the
// references of the file, and what the table, the graph and the selection read from them.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <vector>

namespace els {

// The viewer's mark for no device, no reference, no value.
inline constexpr int kNoValue = -999;

// What an Event text means to the viewer.
enum class EventKind : std::uint8_t {
    ValueSaved,     // contains "Сохранение знач"
    FileCreated,    // "Создание файла протокола"
    ProcessStarted, // "Запуск процесса"
    ProcessPaused,  // "Приостановка процесса"
    ProcessStopped, // "Завершение процесса"
    MessagesClosed, // "Закрытие окна сообщений"
    Acknowledged, // starts "Квитирование тревоги": an operator acknowledged an alarm
    Other,
};

EventKind classifyEvent(const QString& text);

// How the Event text of an acknowledgement starts; the operator's name follows.
inline const QString kAcknowledgementText = QStringLiteral("Квитирование тревоги");

// One event, kept small: a million of them load into memory. Texts are numbers into the
// set's text tables, dates are Julian days, times seconds since midnight.
struct EventRecord {
    qint32 julianDay = 0;
    qint32 secondOfDay = 0;
    quint32 eventText = 0;   // index into EventSet::eventTexts()
    quint32 description = 0; // index into EventSet::descriptions(); 0 is the empty text
    float value = kNoValue;
    qint16 frame = 0; // 0 when null
    qint16 device = kNoValue;
    qint16 reference = kNoValue;

    QDate date() const { return QDate::fromJulianDay(julianDay); }
    QTime time() const { return QTime::fromMSecsSinceStartOfDay(secondOfDay * 1000); }
    // Whole seconds since the start of the Julian day count, for differences.
    qint64 stamp() const { return qint64(julianDay) * 86400 + secondOfDay; }
};

// One row of the file's References table.
struct ReferenceInfo {
    int pos = 0;
    QString description;
    int colorIndex = 1; // 1..12: row number - 1, modulo 12, plus 1
};

// The colour index of the References row after `rowsBefore` rows of its file.
inline int referenceColorIndex(qsizetype rowsBefore) {
    return int(rowsBefore % 12) + 1;
}

// An Event text with what it means.
struct EventText {
    QString text;
    EventKind kind = EventKind::Other;
};

// A protocol file of the last merge and its record count.
struct MergeSource {
    QString path;
    qint64 count = 0;
};

class EventSet {
public:
    // --- filled by the reader ---
    std::vector<EventRecord> events; // 0-based here; RecNo is index + 1
    QList<EventText> eventTexts;
    QStringList descriptions{QString()};
    QList<ReferenceInfo> references;
    // Reference numbers of value-saving events, each once, in order of first occurrence.
    QList<int> loggedReferences;
    // Per reference number 0..max: a value-saving event for it exists.
    std::vector<bool> savedValueFlags;
    QString maxText; // largest Value as "0.###" text, empty when none
    QString minText; // smallest; empty also when it equals maxText
    QString valueFieldName = QStringLiteral("EventValue");
    QString currentQuery;
    QString databasePath;
    QList<MergeSource> mergeSources; // fewer than two: a single file is loaded
    QString mergeDir;                // the merged files' folder; empty after a single open

    // --- derived ---
    bool hasData() const { return !events.empty(); }
    qsizetype size() const { return static_cast<qsizetype>(events.size()); }
    const EventRecord& at(qsizetype i) const { return events[static_cast<size_t>(i)]; }
    const QString& eventText(const EventRecord& e) const { return eventTexts[e.eventText].text; }
    EventKind kind(const EventRecord& e) const { return eventTexts[e.eventText].kind; }
    const QString& description(const EventRecord& e) const { return descriptions[e.description]; }

    QDate firstDate() const;
    QTime firstTime() const;
    QDate lastDate() const;
    QTime lastTime() const;
    QDateTime beginStamp() const;
    QDateTime endStamp() const;
    // Whole seconds from the first to the last event; 0 without data.
    qint64 totalSeconds() const;
    // Seconds of an event from the first one.
    qint64 secondsFromBegin(const EventRecord& e) const {
        return events.empty() ? 0 : e.stamp() - events.front().stamp();
    }
    // "hh:mm:ss dd.mm.yyyy" of the first and the last event; empty without data.
    QString beginTimeText() const;
    QString endTimeText() const;

    // The last References row with that Pos (the one whose Description names it), or null.
    const ReferenceInfo* referenceByPos(int pos) const;
};

// The time text of the limit labels: "hh:mm:ss dd.mm.yyyy".
QString stampText(const QDate& date, const QTime& time);

} // namespace els
