/*
 * Fills protocol databases with synthetic events by recursive queries run inside the engine, so no
 * row is built in C++. The builders of single files and of day series both go through
 * writeProtocol and abort with qFatal on its error text, so callers receive only paths.
 * Function-local statics keep the scratch folder and the paths already made, so repeated calls
 * don't pay for generation again.
 */
#include "bench_protocol.h"

#include <reader/protocol_schema.h>

#include <dbengine/database.h>

#include <QDir>
#include <QFile>
#include <QMap>

namespace els::bench {

using dbengine::FieldDef;

QString writeProtocol(const QString& path, const QDate& date, int events) {
    // Only existence is checked, so a path reused with another date or count keeps its old rows.
    if (QFile::exists(path))
        return {};
    auto db = dbengine::Database::create(path);
    if (!db)
        return db.error().message;
    dbengine::Status st = db->createTable(
        {els::schema::kProtocol,
         {FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime"),
          FieldDef::text("Event", 200, true), FieldDef::integer("Frame"),
          FieldDef::integer("Device"), FieldDef::integer("Reference"),
          FieldDef::text("Description", 255, false), FieldDef::single("EventValue")}});
    if (st)
        st = db->createTable({els::schema::kReferences,
                              {FieldDef::text("Description", 255, true),
                               FieldDef::boolean("Visible"), FieldDef::integer("Pos")}});
    if (!st)
        return st.error().message;
    // Positions 1 to 16 match the Reference values that the events below cycle through.
    auto refs =
        db->execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16) "
                    u"INSERT INTO \"References\" (Description, Visible, Pos) "
                    u"SELECT 'Температура в точке ' || i, 1, i FROM n");
    if (!refs)
        return refs.error().message;
    // Integer division spreads i over the day without ever going back, so rows are written in time
    // order. With 1,000,000 events the last falls at second 86398, 23:59:58, the pause at i =
    // 333333 and the restart at 333433. Row i = 17 gets reference 2 and value 20 + 3.5 + 0.05 =
    // 23.55.
    auto rows = db->execute(
        u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 - 1) "
        u"INSERT INTO Protocol (EventDate, EventTime, Event, Frame, Device, Reference, "
        u"Description, EventValue) "
        u"SELECT ?1, time(i * 86399 / ?2, 'unixepoch'), "
        u"CASE WHEN i = ?2 / 3 THEN 'Приостановка процесса' "
        u"WHEN i = ?2 / 3 + 100 OR i = 0 THEN 'Запуск процесса' "
        u"ELSE 'Сохранение значения' END, "
        u"1, 2, i % 16 + 1, 'Температура в точке ' || (i % 16 + 1), "
        u"20.0 + (i % 16) * 3.5 + ((i / 16) % 200) * 0.05 FROM n",
        {date.toString("yyyy-MM-dd"), events});
    if (!rows)
        return rows.error().message;
    return {};
}

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

const QString& protocolOf(int events) {
    static QMap<int, QString> paths;
    if (!paths.contains(events)) {
        // The file name is the same for every count, so each count needs its own folder.
        const QString folder = workDir().filePath(QString::number(events));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/01152024.ksl");
        const QString error = writeProtocol(path, QDate(2024, 1, 15), events);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        paths.insert(events, path);
    }
    // Callers hold a reference into the static map, not a copy.
    return paths[events];
}

QStringList writeDays(const QString& folder, const QDate& first, int days, int events) {
    QStringList list;
    const QDir place(workDir().filePath(folder));
    QDir().mkpath(place.path());
    for (int d = 0; d < days; ++d) {
        const QDate date = first.addDays(d);
        // 1 March 2024 gives 03012024.ksl.
        const QString p = place.filePath(date.toString("MMddyyyy") + ".ksl");
        const QString error = writeProtocol(p, date, events);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        list.append(p);
    }
    return list;
}

const QStringList& monthOfDays() {
    static const QStringList files = writeDays("plant", QDate(2024, 3, 1), 31, 30000);
    return files;
}

double seconds(const QElapsedTimer& timer) {
    // Nanoseconds keep the fraction that elapsed() would cut to whole milliseconds.
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace els::bench
