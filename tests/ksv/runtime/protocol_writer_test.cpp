/*
 * Drives a ProtocolWriter against real database files in a temporary folder and checks what ends
 * up on disk. The usual path is AnalSbrosFile to open or create the day's file, MkSbros to append
 * events, Close, and then a separate read-only open that turns the tables into rows to compare.
 * The writer's calls report through a QString, where an empty text means success and anything else
 * is the error. Time comes from a ManualClock, so file names, row times and day changes are exact.
 * Later tests put broken files, I/O faults or a read-only folder in the way and check that the run
 * still logs or says why it cannot.
 */
#include "run_fixture.h"
#include "runtime/protocol_writer.h"
#include "test_doubles.h"

#include <fault_injection.h>
#include <tmpfs_mount.h>

#include <dbengine/database.h>
#include <dbengine/files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv::runtime {
namespace {

namespace schema = protocol_schema;
using testing::ManualClock;
using testing::ProtocolEvents;

// The fields stay QVariant so that a test can tell a null column from a stored 0 or an empty text.
// Several tests depend on that difference.
struct Row {
    QVariant date, time, event, frame, device, reference, description, value;
};

// Opens the file independently of the writer, so the rows are what was really saved. A failed open
// records a test failure and gives an empty list, which then shows up in the caller's size check.
// valueField exists because an older file keeps its values in "Value" instead of "EventValue".
std::vector<Row> ReadProtocol(const QString& path, const QString& valueField = "EventValue") {
    std::vector<Row> rows;
    auto db = dbengine::Database::open(path, dbengine::OpenOptions{.readOnly = true});
    EXPECT_TRUE(db.ok()) << (db ? "" : db.error().message.toStdString());
    if (!db) {
        return rows;
    }
    auto rs = db->openRecordset(schema::kProtocolTable);
    EXPECT_TRUE(rs.ok());
    for (; rs && !rs->eof(); (void)rs->moveNext()) {
        // A column that cannot be read becomes a null QVariant, so a wrong field name looks like
        // null data and not like a failed read.
        auto get = [&](const QString& f) { return rs->value(f).valueOr(QVariant()); };
        rows.push_back({get("EventDate"), get("EventTime"), get("Event"), get("Frame"),
                        get("Device"), get("Reference"), get("Description"), get(valueField)});
    }
    return rows;
}

// Plain types are enough here, but they hide nulls: a null Description reads as an empty string, a
// null Visible as false and a null Pos as 0.
struct RefRow {
    QString description;
    bool visible;
    int pos;
};

std::vector<RefRow> ReadReferences(const QString& path) {
    std::vector<RefRow> rows;
    auto db = dbengine::Database::open(path, dbengine::OpenOptions{.readOnly = true});
    auto rs = db->openRecordset(schema::kReferencesTable);
    for (; rs && !rs->eof(); (void)rs->moveNext()) {
        rows.push_back({rs->value(u"Description").valueOr(QVariant()).toString(),
                        rs->value(u"Visible").valueOr(QVariant()).toBool(),
                        rs->value(u"Pos").valueOr(QVariant()).toInt()});
    }
    return rows;
}

// The model here is the common starting point: tests change it or the clock before or between
// writer calls. The writer works from the live objects, so a change made after it was built still
// takes effect.
class ProtocolWriterTest : public ::testing::Test {
protected:
    ProtocolWriterTest() {
        model.ProjectFileName = dir.filePath("line1.ksv");
        // A default ProjectModel already holds an element at index 0 of Objects and References, so
        // appended records start at 1. This one becomes Objects[1] and the device below becomes
        // Objects[2], which is why tests pass 2 as the device number.
        ObjectRecord interface;
        interface.Num = -1;
        model.Objects.append(interface);
        ObjectRecord device;
        device.Num = 1;
        // The trailing space is deliberate: the test-mode test expects "(A-17)" without it.
        device.DeviceNum = QStringLiteral("A-17 ");
        model.Objects.append(device);
        // These become references 1, 2 and 3: a normal one, one whose description is only blanks,
        // and one that is not visible. Tests address them by these numbers, so a new reference
        // belongs after them.
        AddReference(QStringLiteral("Температура"), true);
        AddReference(QStringLiteral("   "), true);
        AddReference(QStringLiteral("Старая"), false);
    }

    void AddReference(const QString& description, bool visible) {
        ReferenceRecord r;
        r.Description = description;
        r.Visible = visible;
        // Num holds the index of the device in Objects, not the device's own Num, which is 1. The
        // acknowledgement test reads this 2 back from the Device column.
        r.Num = 2;
        model.References.append(r);
    }

    // Matches the fixture's project name and starting date: line1.ksv gives the folder line1, and
    // 14 December 2024 gives 12142024.ksl. It stays on that date when a test moves the clock.
    QString TodayFile() const { return dir.filePath("line1/12142024.ksl"); }

    // Member order matters. The writer is built from model and clock, so both must come before it,
    // and as members are destroyed in reverse, the writer goes first and the folder with its files
    // last.
    QTemporaryDir dir;
    ProjectModel model;
    ManualClock clock{QDateTime(QDate(2024, 12, 14), QTime(10, 30, 15))};
    ProtocolWriter writer{model, clock};
};

TEST(ProtocolNamesTest, FolderAndFileName) {
    // Just the last extension is dropped, so my.project.ksv keeps its inner dot. A project name
    // without an extension gets ".protocol" added, which keeps the folder's path different from
    // the project file's own path.
    EXPECT_EQ(ProtocolFolderOf("/data/line1.ksv"), QStringLiteral("/data/line1"));
    EXPECT_EQ(ProtocolFolderOf("/data/my.project.ksv"), QStringLiteral("/data/my.project"));
    // A dot in a folder name is not the file's extension.
    EXPECT_EQ(ProtocolFolderOf("/data.d/line1"), QStringLiteral("/data.d/line1.protocol"));
    EXPECT_EQ(ProtocolFileNameOf(QDate(2024, 12, 14)), QStringLiteral("12142024.ksl"));
    // Month comes first, and both month and day are padded to two digits: 4 February 2009 gives
    // 02042009.
    EXPECT_EQ(ProtocolFileNameOf(QDate(2009, 2, 4)), QStringLiteral("02042009.ksl"));
}

TEST_F(ProtocolWriterTest, NewFileHasBothTablesWithTheirFieldsInOrder) {
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    EXPECT_EQ(writer.currentProtocolPath(), TodayFile());
    writer.Close();

    auto db = dbengine::Database::open(TodayFile());
    ASSERT_TRUE(db.ok());
    // The table and field names and their order are the file's format. ReadProtocol and
    // ReadReferences look columns up by these names.
    EXPECT_EQ(db->tableNames().valueOr({}), QStringList({"Protocol", "References"}));
    using dbengine::FieldDef;
    EXPECT_EQ(db->tableDef(u"Protocol")->fields,
              QList<FieldDef>({FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime"),
                               FieldDef::text("Event", 200, true), FieldDef::integer("Frame"),
                               FieldDef::integer("Device"), FieldDef::integer("Reference"),
                               FieldDef::text("Description", 255, false),
                               FieldDef::single("EventValue")}));
    EXPECT_EQ(db->tableDef(u"References")->fields,
              QList<FieldDef>({FieldDef::text("Description", 255, true),
                               FieldDef::boolean("Visible"), FieldDef::integer("Pos")}));
    const auto info = db->creationInfo();
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->locale, QStringLiteral(";LANGID=0x0419;CP=1251;COUNTRY=0"));
    db->close();

    const auto rows = ReadProtocol(TodayFile());
    // Creating a file logs one event of its own, so row 0 of a new file is the creation event and
    // a test's own events start at row 1.
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].event.toString(), QStringLiteral("Создание файла протокола"));
    EXPECT_EQ(rows[0].date.toDate(), QDate(2024, 12, 14));
    EXPECT_EQ(rows[0].time.toTime(), QTime(10, 30, 15));
    // The creation event has no frame or value, and that is stored as null, not 0.
    EXPECT_TRUE(rows[0].frame.isNull());
    EXPECT_TRUE(rows[0].value.isNull());

    const auto refs = ReadReferences(TodayFile());
    // Blank and invisible references are listed too. Leaving them out would shift Pos, which is
    // the reference's index in the model and so matches the Reference number in the protocol rows.
    ASSERT_EQ(refs.size(), 3U);
    EXPECT_EQ(refs[0].description, QStringLiteral("Температура"));
    EXPECT_TRUE(refs[0].visible);
    EXPECT_EQ(refs[0].pos, 1);
    EXPECT_FALSE(refs[2].visible);
    EXPECT_EQ(refs[2].pos, 3);
}

TEST_F(ProtocolWriterTest, EventsAndTheirFields) {
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    // The arguments after the event are frame, device, reference and value. For process events the
    // zeros mean "none", and the Device column is checked below to be null.
    EXPECT_EQ(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0), QString());
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 3, 2, 1, 12.5F), QString());
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 3, 2, 2, 7.0F), QString());    // blank description
    // The value -999 is skipped without an error. The -273 on the next line shows that a low value
    // as such is still logged.
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 3, 2, 1, -999.0F), QString()); // never written
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 3, 2, 1, -273.0F), QString());
    EXPECT_EQ(writer.MkSbros(kEventProcessPaused, 0, 0, 0, 0), QString());
    EXPECT_EQ(writer.MkSbros(kEventMessageWindowClosed, 0, 0, 0, 0), QString());
    EXPECT_EQ(writer.MkSbros(kEventProcessStopped, 0, 0, 0, 0), QString());
    writer.Close();

    const auto rows = ReadProtocol(TodayFile());
    // One creation event plus the eight calls, less the skipped -999, makes 8. Row 4 holding -273
    // confirms which call left no row.
    ASSERT_EQ(rows.size(), 8U);
    EXPECT_EQ(rows[1].event.toString(), QStringLiteral("Запуск процесса"));
    EXPECT_TRUE(rows[1].device.isNull());
    EXPECT_EQ(rows[2].event.toString(), QStringLiteral("Сохранение значения"));
    EXPECT_EQ(rows[2].frame.toInt(), 3);
    EXPECT_EQ(rows[2].device.toInt(), 2);
    EXPECT_EQ(rows[2].reference.toInt(), 1);
    EXPECT_EQ(rows[2].description.toString(), QStringLiteral("Температура"));
    EXPECT_FLOAT_EQ(rows[2].value.toFloat(), 12.5F);
    // A blank description does not suppress the event: the row is there and just its Description
    // is null.
    EXPECT_TRUE(rows[3].description.isNull());
    EXPECT_FLOAT_EQ(rows[4].value.toFloat(), -273.0F);
    EXPECT_EQ(rows[5].event.toString(), QStringLiteral("Приостановка процесса"));
    EXPECT_EQ(rows[6].event.toString(), QStringLiteral("Закрытие окна сообщений"));
    EXPECT_EQ(rows[7].event.toString(), QStringLiteral("Завершение процесса"));
}

TEST_F(ProtocolWriterTest, AcknowledgementNamesTheOperatorAndTheReference) {
    // The caller passes no frame or device. MkAcknowledgement takes them from the reference
    // record, so the row must show this frame 4 and the device 2 set in AddReference.
    model.References[1].Frame = 4;
    EXPECT_NE(writer.MkAcknowledgement(1, QStringLiteral("ivanov")), QString()); // not open
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    EXPECT_EQ(writer.MkAcknowledgement(1, QStringLiteral("ivanov")), QString());
    EXPECT_EQ(writer.MkAcknowledgement(2, QStringLiteral("petrov")), QString()); // blank text
    // A reference number outside the model returns success but adds no row, so the count below is
    // the creation event plus two acknowledgements.
    EXPECT_EQ(writer.MkAcknowledgement(9, QStringLiteral("petrov")), QString()); // no such one
    writer.Close();

    const auto rows = ReadProtocol(TodayFile());
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[1].event.toString(), QStringLiteral("Квитирование тревоги (ivanov)"));
    EXPECT_EQ(rows[1].frame.toInt(), 4);
    EXPECT_EQ(rows[1].device.toInt(), 2);
    EXPECT_EQ(rows[1].reference.toInt(), 1);
    EXPECT_EQ(rows[1].description.toString(), QStringLiteral("Температура"));
    // An acknowledgement carries no measured value, so the column is null.
    EXPECT_TRUE(rows[1].value.isNull());
    EXPECT_EQ(rows[1].time.toTime(), QTime(10, 30, 15));
    EXPECT_EQ(rows[2].event.toString(), QStringLiteral("Квитирование тревоги (petrov)"));
    EXPECT_EQ(rows[2].reference.toInt(), 2);
    EXPECT_TRUE(rows[2].description.isNull());
}

TEST_F(ProtocolWriterTest, TestModeAddsTheTrimmedFactoryNumber) {
    writer.setTestMode(true);
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 1, 1.0F), QString());
    // The factory number is read at each event, not when the file is opened. Once trimmed to
    // nothing it adds no empty brackets to the event text.
    model.Objects[2].DeviceNum = QStringLiteral("   ");
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 1, 1.0F), QString());
    writer.Close();
    const auto rows = ReadProtocol(TodayFile());
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[1].event.toString(), QStringLiteral("Сохранение значения (A-17)"));
    EXPECT_EQ(rows[2].event.toString(), QStringLiteral("Сохранение значения"));
}

TEST_F(ProtocolWriterTest, SecondRunOfTheDayAppendsAndRewritesReferences) {
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    ASSERT_EQ(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0), QString());
    ASSERT_EQ(writer.MkSbros(kEventProcessStopped, 0, 0, 0, 0), QString());
    writer.Close();

    // The model changes between the runs: reference 1 gets a new description and a copy of it is
    // appended as reference 4.
    model.References[1].Description = QStringLiteral("Давление");
    model.References.append(model.References[1]);
    clock.advance(60);
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    ASSERT_EQ(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0), QString());
    writer.Close();

    const auto rows = ReadProtocol(TodayFile());
    ASSERT_EQ(rows.size(), 4U); // no second creation event
    EXPECT_EQ(rows[3].event.toString(), QStringLiteral("Запуск процесса"));
    EXPECT_EQ(rows[3].time.toTime(), QTime(10, 31, 15));
    const auto refs = ReadReferences(TodayFile());
    // Four rows, not 3 + 4 = 7, show that the old list was replaced. The protocol rows from the
    // first run stay, as the count of 4 above shows.
    ASSERT_EQ(refs.size(), 4U);
    EXPECT_EQ(refs[0].description, QStringLiteral("Давление"));
    EXPECT_EQ(refs[3].pos, 4);
}

TEST_F(ProtocolWriterTest, OlderFileGetsItsValuesInTheValueField) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("line1")));
    {
        using dbengine::FieldDef;
        // The handle lives only inside this block, so it is gone before the writer opens the same
        // file.
        auto db = dbengine::Database::create(TodayFile());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->createTable(
                          {"Protocol",
                           {FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime"),
                            FieldDef::text("Event", 200, true), FieldDef::integer("Frame"),
                            FieldDef::integer("Device"), FieldDef::integer("Reference"),
                            FieldDef::text("Description", 255, false), FieldDef::single("Value")}})
                        .ok());
    } // no "References" table: the file is used without it
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    // The field name is found out from the opened file. Without that, values would be aimed at an
    // EventValue column this file does not have.
    EXPECT_EQ(writer.valueFieldName(), QStringLiteral("Value"));
    ASSERT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 1, 42.25F), QString());
    writer.Close();
    const auto rows = ReadProtocol(TodayFile(), "Value");
    // The file already had its Protocol table, so no creation event is added, and the saved value
    // is the only row.
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_FLOAT_EQ(rows[0].value.toFloat(), 42.25F);
}

TEST_F(ProtocolWriterTest, DayChangeCreatesTheNewDaysFileAndWritesThere) {
    clock.set(QDateTime(QDate(2024, 12, 14), QTime(23, 59, 58)));
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    ASSERT_EQ(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0), QString());
    // Still the same date, so the check must leave the open file alone.
    EXPECT_EQ(writer.CheckDayChange(), QString());
    EXPECT_EQ(writer.currentProtocolPath(), TodayFile());

    clock.set(QDateTime(QDate(2024, 12, 15), QTime(0, 0, 1)));
    EXPECT_EQ(writer.CheckDayChange(), QString());
    const QString newFile = dir.filePath("line1/12152024.ksl");
    EXPECT_EQ(writer.currentProtocolPath(), newFile);
    ASSERT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 1, 3.0F), QString());
    ASSERT_EQ(writer.MkSbros(kEventProcessStopped, 0, 0, 0, 0), QString());
    writer.Close();

    // The old file holds its creation and start events and nothing about the switch. The process
    // goes on, so no stop event is written there.
    EXPECT_EQ(ReadProtocol(TodayFile()).size(), 2U);
    const auto rows = ReadProtocol(newFile);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].event.toString(), QStringLiteral("Создание файла протокола"));
    EXPECT_EQ(rows[0].date.toDate(), QDate(2024, 12, 15));
    EXPECT_EQ(rows[1].event.toString(), QStringLiteral("Сохранение значения"));
    EXPECT_EQ(rows[2].event.toString(), QStringLiteral("Завершение процесса"));
    EXPECT_EQ(ReadReferences(newFile).size(), 3U);
}

TEST_F(ProtocolWriterTest, StartAfterAPauseAcrossMidnightSwitchesFiles) {
    clock.set(QDateTime(QDate(2024, 12, 14), QTime(23, 50, 0)));
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    ASSERT_EQ(writer.MkSbros(kEventProcessPaused, 0, 0, 0, 0), QString());
    clock.set(QDateTime(QDate(2024, 12, 15), QTime(0, 10, 0)));
    // AnalSbrosFile on an open writer compares dates as well, so a restart after midnight does not
    // depend on CheckDayChange having been called.
    ASSERT_EQ(writer.AnalSbrosFile(), QString()); // the file stayed open while paused
    ASSERT_EQ(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0), QString());
    writer.Close();
    const QString newFile = dir.filePath("line1/12152024.ksl");
    // The path is still reported after Close.
    EXPECT_EQ(writer.currentProtocolPath(), newFile);
    const auto rows = ReadProtocol(newFile);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].event.toString(), QStringLiteral("Создание файла протокола"));
    EXPECT_EQ(rows[1].event.toString(), QStringLiteral("Запуск процесса"));
}

TEST_F(ProtocolWriterTest, ErrorsComeBackAsTexts) {
    EXPECT_FALSE(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0).isEmpty()); // nothing open
    model.ProjectFileName.clear();
    EXPECT_FALSE(writer.AnalSbrosFile().isEmpty());
    EXPECT_FALSE(writer.isOpen());
}

// What may be found at the day's path instead of a protocol database.
struct Damage {
    // Becomes the suffix of the test's name, for which googletest accepts letters, digits and
    // underscores, so no spaces or dashes here.
    const char* name;
    std::function<void(const QString& path)> make;
};

// The marker text keeps a missing file distinct from an empty one, which matters for the "Empty"
// case.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT_TRUE returns from this helper only. The calling test records the failure but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The main file of a WAL database without its WAL: what an unchecked creation left behind.
void MainFileWithoutItsWal(const QString& path) {
    const QString live = path + ".live";
    auto db = dbengine::Database::create(live);
    ASSERT_TRUE(db.ok());
    db->close();
    db = dbengine::Database::open(live);
    ASSERT_TRUE(db.ok());
    // With automatic checkpoints off, the table created next stays in the WAL and does not reach
    // the main file.
    ASSERT_TRUE(db->execute(u"PRAGMA wal_autocheckpoint=0").ok());
    ASSERT_TRUE(db->createTable({schema::kProtocolTable, {dbengine::FieldDef::integer("A")}}).ok());
    // The copy must be made while the database is open, because closing the last connection would
    // move the WAL into the main file. The copy therefore lacks the protocol table.
    ASSERT_TRUE(QFile::copy(live, path));
    db->close();
    ASSERT_TRUE(dbengine::removeDatabaseFiles(live).ok());
}

class DamagedDayFileTest : public ProtocolWriterTest,
                           public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedDayFileTest, IsKeptAsideAndTheRunLogsIntoAFreshFile) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("line1")));
    GetParam().make(TodayFile());
    // Taken before the writer touches the folder, to compare with the file that was set aside.
    const QByteArray damaged = FileBytes(TodayFile());
    QStringList notices;
    writer.setNoticeHook([&](const QString& text) { notices << text; });

    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    ASSERT_EQ(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0), QString());
    writer.Close();

    // The suffix is the clock's time, 2024-12-14 10:30:15, so it is known in advance. The same
    // notice must name this path so the user can find the old file.
    const QString aside = TodayFile() + ".damaged-20241214-103015";
    ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
    EXPECT_TRUE(notices[0].contains(aside)) << notices[0].toStdString();
    EXPECT_EQ(FileBytes(aside), damaged); // kept as it was found
    EXPECT_EQ(ProtocolEvents(TodayFile()),
              QStringList({kFileCreatedEventText, QStringLiteral("Запуск процесса")}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedDayFileTest,
    ::testing::Values(
        Damage{"Garbage", [](const QString& p) { WriteBytes(p, QByteArray(4096, 'x')); }},
        Damage{"Empty", [](const QString& p) { WriteBytes(p, {}); }},
        Damage{"MainFileWithoutItsWal", MainFileWithoutItsWal},
        Damage{"ForeignDatabase",
               [](const QString& p) {
                   // A sound database but without a Protocol table. It must be set aside like the
                   // broken ones, not extended with the writer's tables.
                   auto db = dbengine::Database::create(p);
                   ASSERT_TRUE(db.ok());
                   ASSERT_TRUE(db->createTable({"Other", {dbengine::FieldDef::integer("A")}}).ok());
               }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProtocolWriterTest, LeftoversOfAnInterruptedCreationAreKeptAside) {
    const QString scratch = TodayFile() + kScratchSuffix;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("line1")));
    // The day's file itself does not exist here. Only the scratch file used while creating it is
    // present, along with its WAL.
    WriteBytes(scratch, QByteArray(4096, '\0'));
    WriteBytes(scratch + "-wal", QByteArray(100, 'w'));
    QStringList notices;
    writer.setNoticeHook([&](const QString& text) { notices << text; });

    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    writer.Close();
    const QString aside = TodayFile() + ".new.unfinished-20241214-103015";
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(aside)) << notices[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(aside));
    // The WAL moves together with its main file and under the matching name, so the pair stays
    // usable as one database. One notice covers both.
    EXPECT_TRUE(QFileInfo::exists(aside + "-wal"));
    EXPECT_FALSE(dbengine::hasDatabaseFiles(scratch));
    EXPECT_EQ(ProtocolEvents(TodayFile()), QStringList{kFileCreatedEventText});
}

TEST_F(ProtocolWriterTest, ValueEventsOfABatchAreSavedTogether) {
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    int written = 0;
    // Set after the file is opened, so the count starts with the batch.
    writer.setEventWrittenHook([&] { ++written; });
    writer.BeginValueBatch();
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 1, 1.0F), QString());
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 2, 2.0F), QString());
    // Another program sees none of them before the batch ends.
    EXPECT_EQ(ProtocolEvents(TodayFile()).size(), 1);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(writer.EndValueBatch(), QString());
    // The hook reports a completed save, not an event: two values in one batch give one call. The
    // file then has 1 + 2 = 3 events.
    EXPECT_EQ(written, 1);
    EXPECT_EQ(ProtocolEvents(TodayFile()).size(), 3);
    // An empty batch writes nothing.
    writer.BeginValueBatch();
    EXPECT_EQ(writer.EndValueBatch(), QString());
    EXPECT_EQ(written, 1);
}

TEST_F(ProtocolWriterTest, WhatTheFieldsCannotHoldIsSaidOnceAndNeverWrittenAsNull) {
    const QString longText(300, QChar(u'д'));
    model.References[1].Description = longText;
    // The event text would be 19 characters of "Сохранение значения", then " (", 190 digits and
    // ")", 212 in all, which is over the field's 200.
    model.Objects[2].DeviceNum = QString(190, QChar(u'7'));
    // The second argument is test mode. Without it the factory number never enters the event text,
    // so only the long description is a problem.
    EXPECT_EQ(ProtocolLimitProblems(model, false).size(), 1);
    const QStringList problems = ProtocolLimitProblems(model, true);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Ссылки 1: описание длиннее 255")))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[1].startsWith(QStringLiteral("Приборы 2: заводской номер длиннее")))
        << problems[1].toStdString();

    writer.setTestMode(true);
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 1, 5.0F), QString());
    // Numbers beyond the 16-bit fields are never logged (said at load, see below).
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 40000, 6.0F), QString());
    writer.Close();
    const auto rows = ReadProtocol(TodayFile());
    ASSERT_EQ(rows.size(), 2U);
    // Texts that are too long are cut to the field's size, and the row is kept.
    EXPECT_EQ(rows[1].description.toString(), longText.left(255));
    EXPECT_EQ(rows[1].event.toString().size(), 200);
    EXPECT_TRUE(rows[1].event.toString().startsWith(QStringLiteral("Сохранение значения (777")));
    EXPECT_EQ(rows[1].reference.toInt(), 1);
    EXPECT_EQ(ReadReferences(TodayFile())[0].description, longText.left(255));
}

TEST(ProtocolLimitsTest, ReferencesBeyondThe16BitFieldAreNamedInRuns) {
    ProjectModel model;
    ObjectRecord interface;
    interface.Num = -1;
    model.Objects.append(interface);
    ReferenceRecord reference;
    reference.Visible = true;
    for (int i = 1; i <= 32770; ++i) {
        model.References.append(reference);
    }
    // Index 0 exists beforehand, so the loop fills 1 to 32770. Beyond 32767 lie 32768, 32769 and
    // 32770, and hiding 32769 leaves two numbers that are not neighbours and must be listed
    // separately.
    model.References[32769].Visible = false; // deleted: never logged anyway
    const QStringList problems = ProtocolLimitProblems(model, false);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0],
              QStringLiteral("Ссылки 32768, 32770 (всего 2) не записываются в протокол: номер "
                             "ссылки больше 32767 не помещается в его поле \"Reference\"."));
}

TEST_F(ProtocolWriterTest, AFailedDayChangeKeepsLoggingIntoTheOpenFile) {
    // Installed before the writer opens its first file. The fault is armed just around
    // CheckDayChange, as the writes that follow need working I/O again.
    dbtest::FaultInjection::Install();
    clock.set(QDateTime(QDate(2024, 12, 14), QTime(23, 59, 58)));
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    clock.set(QDateTime(QDate(2024, 12, 15), QTime(0, 0, 1)));
    dbtest::FaultInjection::Arm(dbtest::Fault::IoPersistent, 1);
    const QString error = writer.CheckDayChange();
    dbtest::FaultInjection::Disarm();
    // The error names the file that logging continues in, so the user knows where the new day's
    // events are going.
    EXPECT_TRUE(error.contains(TodayFile())) << error.toStdString();
    EXPECT_EQ(writer.currentProtocolPath(), TodayFile());
    EXPECT_EQ(writer.MkSbros(kEventValueSaved, 1, 2, 1, 3.0F), QString());

    // The failed attempt was at 00:00:01. At 00:00:31 there is no retry and no repeated error; at
    // 00:01:02, 61 seconds after the failure, the switch is tried again and succeeds.
    clock.advance(30);
    EXPECT_EQ(writer.CheckDayChange(), QString()); // not again within the minute
    EXPECT_EQ(writer.currentProtocolPath(), TodayFile());
    clock.advance(31);
    EXPECT_EQ(writer.CheckDayChange(), QString());
    const QString newFile = dir.filePath("line1/12152024.ksl");
    EXPECT_EQ(writer.currentProtocolPath(), newFile);
    EXPECT_EQ(writer.MkSbros(kEventProcessStopped, 0, 0, 0, 0), QString());
    writer.Close();
    // The value logged on the 15th stays in the file of the 14th. It is not moved once the new
    // file exists.
    EXPECT_EQ(ProtocolEvents(TodayFile()),
              QStringList({kFileCreatedEventText, QStringLiteral("Сохранение значения")}));
    EXPECT_EQ(ProtocolEvents(newFile),
              QStringList({kFileCreatedEventText, QStringLiteral("Завершение процесса")}));
}

TEST(ProtocolInAReadOnlyPlaceTest, TheRunSaysWhyItCannotLog) {
    talisk::test::ReadOnlyPlace place;
    // Skips where the folder cannot be made read-only, since the test would then prove nothing.
    if (!place.usable() || !place.makeReadOnly()) {
        GTEST_SKIP() << place.skipReason();
    }
    // The read-only folder is the project's protocol folder.
    ProjectModel model;
    // Dropping ".ksv" from this name gives back the read-only folder itself, so the writer must
    // create its file inside it.
    model.ProjectFileName = QString::fromStdString(place.path()) + QStringLiteral(".ksv");
    ManualClock clock{QDateTime(QDate(2024, 12, 14), QTime(10, 30, 15))};
    ProtocolWriter writer(model, clock);
    const QString error = writer.AnalSbrosFile();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Протокол не может быть записан. Сохранение "
                                                "невозможно: папка")))
        << error.toStdString();
    EXPECT_FALSE(writer.isOpen());
}

} // namespace
} // namespace ksv::runtime
