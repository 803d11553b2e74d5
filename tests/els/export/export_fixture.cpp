/*
 * Builds protocol files for the export tests in two ways. One plays a short plant day on a
 * simulated clock, with a hand-written table of the rows it must yield; the two have to change
 * together, because exports are compared with the table cell by cell. The other fills a table
 * directly through the database engine, each row following from its index, so a test can work out
 * the row it needs.
 */
#include "export_fixture.h"

#include <protocol_fixture.h>

#include <dbengine/database.h>

#include <QDateTime>

#include <stdexcept>

namespace els::exports::test {

QString writePlantDay(const QString& folder) {
    // The clock starts at 10:00 and advance() moves it by seconds: 60 + 60 + 30 + 30 + 120 + 60 =
    // 360, so the stop falls on 10:06:00.
    talisk::test::ProtocolFixture plant(folder, QDateTime(QDate(2009, 2, 14), QTime(10, 0)));
    // References are numbered from 1 in the order of these calls, so one inserted here shifts the
    // numbers behind it.
    plant.addReference(QStringLiteral("Температура котла, °C"));
    plant.addReference(QString());
    plant.addReference(QStringLiteral("Уровень"));
    plant.addReference(QStringLiteral("Давление пара"));
    plant.start();
    plant.advance(60);
    plant.value(1, 21.3F);
    plant.value(4, 0.75F);
    plant.advance(60);
    plant.value(1, -5.5F);
    plant.advance(30);
    plant.closeMessages();
    plant.advance(30);
    plant.pause();
    plant.advance(120);
    plant.start();
    // With no advance() before it, this value shares 10:05:00 with the start; only the order of
    // writing tells the two rows apart.
    plant.value(4, 1234.5F);
    plant.advance(60);
    plant.stop();
    return plant.protocolPath();
}

QList<QStringList> plantDayRows() {
    const QString day = QStringLiteral("2009-02-14");
    const QString saved = QStringLiteral("Сохранение значения");
    const QString boiler = QStringLiteral("Температура котла, °C");
    const QString steam = QStringLiteral("Давление пара");
    return {
        {day, "10:00:00", "Создание файла протокола", "", "", ""},
        {day, "10:00:00", "Запуск процесса", "", "", ""},
        {day, "10:01:00", saved, "1", boiler, "21.3"},
        {day, "10:01:00", saved, "4", steam, "0.75"},
        {day, "10:02:00", saved, "1", boiler, "-5.5"},
        {day, "10:02:30", "Закрытие окна сообщений", "", "", ""},
        {day, "10:03:00", "Приостановка процесса", "", "", ""},
        {day, "10:05:00", "Запуск процесса", "", "", ""},
        {day, "10:05:00", saved, "4", steam, "1234.5"},
        {day, "10:06:00", "Завершение процесса", "", "", ""},
    };
}

void writeBigProtocol(const QString& path, int rows, const QString& valueField) {
    using dbengine::FieldDef;
    // A failed step throws, so a test does not go on with a half-filled protocol.
    auto check = [](const dbengine::Status& st) {
        if (!st)
            throw std::runtime_error(st.error().message.toStdString());
    };
    auto db = dbengine::Database::create(path);
    check(db ? dbengine::Status() : dbengine::Status(db.error()));
    check(db->createTable(
        {QStringLiteral("Protocol"),
         {FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime"),
          FieldDef::text("Event", 200, true), FieldDef::integer("Frame"),
          FieldDef::integer("Device"), FieldDef::integer("Reference"),
          FieldDef::text("Description", 255, false), FieldDef::single(valueField)}}));
    auto tx = db->transaction();
    check(tx ? dbengine::Status() : dbengine::Status(tx.error()));
    auto rs = db->openRecordset(u"Protocol");
    check(rs ? dbengine::Status() : dbengine::Status(rs.error()));
    const QDateTime start(QDate(2009, 2, 14), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const QDateTime at = start.addSecs(i);
        check(rs->addNew());
        check(rs->setValue(u"EventDate", at.date()));
        check(rs->setValue(u"EventTime", at.time()));
        check(rs->setValue(u"Event", QStringLiteral("Сохранение значения")));
        check(rs->setValue(u"Frame", 1));
        check(rs->setValue(u"Device", 2));
        check(rs->setValue(u"Reference", 1 + i % 3));
        check(rs->setValue(u"Description", QStringLiteral("Ссылка %1").arg(1 + i % 3)));
        // Quarters have an exact binary form: row 9 holds 2.25 without rounding noise.
        check(rs->setValue(valueField, float(i) / 4));
        check(rs->update());
    }
    check(tx->commit());
    check(db->closeChecked());
}

} // namespace els::exports::test
