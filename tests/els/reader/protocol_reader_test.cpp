/*
 * Tests of reading a protocol file into an EventSet: the rows in the order the query asks for, the
 * facts derived from them, such as value range and logged references, and the messages for files
 * that cannot be read. Files come either from a plant fixture, whose clock the test moves so that
 * times and row counts can be worked out by hand, or from tables and rows created directly. The
 * reader is also compared with the engine's own answer to the same query.
 */
#include "crafted_files.h"
#include "print_helpers.h"

#include <protocol_fixture.h>
#include <reader/protocol_reader.h>
#include <reader/protocol_schema.h>
#include <reader/selection_query.h>

#include <dbengine/database.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace els {
namespace {

using dbengine::FieldDef;
using talisk::test::ProtocolFixture;

const QDateTime kStart(QDate(2009, 2, 14), QTime(9, 59, 0));

// For files expected to load. A failure is recorded and an empty set returned, so the pointer can
// be used without a check, but the size must be asserted before calling at().
std::unique_ptr<EventSet> load(const QString& path,
                               const QString& query = schema::kAllEventsQuery) {
    auto set = readEvents(path, query);
    EXPECT_TRUE(set.ok()) << (set ? "" : set.error().message.toStdString());
    return set ? std::move(set).value() : std::make_unique<EventSet>();
}

QStringList texts(const EventSet& set) {
    QStringList list;
    for (const EventRecord& e : set.events)
        list.append(set.eventText(e));
    return list;
}

class ProtocolReaderTest : public ::testing::Test {
protected:
    // Has to come before plant, which is built from dir.path() and must be destroyed before the
    // folder is deleted.
    QTemporaryDir dir;
    ProtocolFixture plant{dir.path(), kStart};
};

TEST_F(ProtocolReaderTest, LoadsARealProtocolFile) {
    plant.addReference("Температура");
    plant.addReference("Давление");
    plant.addReference("   ");
    plant.start();
    // The clock goes from 09:59:00 to 10:00:00, then to 10:01:00 and, after the pause, to
    // 11:01:00. Hence the total of 60 + 60 + 3600 = 3720 seconds checked below.
    plant.advance(60);
    plant.value(2, 1.5F);
    plant.value(1, 25.25F);
    plant.advance(60);
    plant.value(3, -4.0F);
    plant.pause();
    plant.advance(3600);
    // Resuming after a pause logs only a process start; the file already exists, so the expected
    // list has a single creation row.
    plant.start();
    plant.value(1, 30.0F);
    plant.stop();

    std::vector<int> progress;
    auto loaded = readEvents(plant.protocolPath(), schema::kAllEventsQuery,
                             [&](int p) { progress.push_back(p); });
    ASSERT_TRUE(loaded.ok()) << loaded.error().message.toStdString();
    const EventSet& set = **loaded;

    EXPECT_EQ(texts(set),
              (QStringList{"Создание файла протокола", "Запуск процесса", "Сохранение значения",
                           "Сохранение значения", "Сохранение значения", "Приостановка процесса",
                           "Запуск процесса", "Сохранение значения", "Завершение процесса"}));
    EXPECT_EQ(set.kind(set.at(0)), EventKind::FileCreated);
    EXPECT_EQ(set.kind(set.at(2)), EventKind::ValueSaved);
    EXPECT_EQ(set.kind(set.at(5)), EventKind::ProcessPaused);

    const EventRecord& first = set.at(0);
    // The creation row concerns no reference. Device, reference and value hold kNoValue, but the
    // frame is 0, so comparing it with kNoValue would not detect such a row.
    EXPECT_EQ(first.frame, 0);
    EXPECT_EQ(first.device, kNoValue);
    EXPECT_EQ(first.reference, kNoValue);
    EXPECT_EQ(first.value, float(kNoValue));
    EXPECT_EQ(set.description(first), "");

    const EventRecord& pressure = set.at(2);
    EXPECT_EQ(pressure.date(), QDate(2009, 2, 14));
    EXPECT_EQ(pressure.time(), QTime(10, 0, 0));
    EXPECT_EQ(pressure.frame, 1);
    EXPECT_EQ(pressure.device, 2);
    EXPECT_EQ(pressure.reference, 2);
    EXPECT_EQ(pressure.value, 1.5F);
    EXPECT_EQ(set.description(pressure), "Давление");
    EXPECT_EQ(set.description(set.at(4)), ""); // a blank description is logged as null

    // Ordered by first appearance in the events, not by number: 2 was logged before 1.
    EXPECT_EQ(set.loggedReferences, (QList<int>{2, 1, 3}));
    // Indexed by reference number, so slot 0 stays false and three references need four entries.
    EXPECT_EQ(set.savedValueFlags, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(set.maxText, "30.");
    EXPECT_EQ(set.minText, "-4.");
    ASSERT_EQ(set.references.size(), 3);
    EXPECT_EQ(set.references[1].pos, 2);
    EXPECT_EQ(set.references[1].description, "Давление");
    EXPECT_EQ(set.references[2].colorIndex, 3);
    EXPECT_EQ(set.referenceByPos(1)->description, "Температура");

    EXPECT_EQ(set.beginTimeText(), "09:59:00 14.02.2009");
    EXPECT_EQ(set.endTimeText(), "11:01:00 14.02.2009");
    EXPECT_EQ(set.totalSeconds(), 3720);
    EXPECT_EQ(set.valueFieldName, "EventValue");
    EXPECT_EQ(set.currentQuery, schema::kAllEventsQuery);
    EXPECT_EQ(set.databasePath, plant.protocolPath());

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // Progress may repeat a figure but must not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(ProtocolReaderTest, ValueRangeTexts) {
    plant.addReference("a");
    plant.start();
    // The texts are rounded to at most three decimals: 1.23456 becomes 1.235 and 1.2344 becomes
    // 1.234.
    plant.value(1, 1.23456F);
    plant.value(1, 1.2344F);
    plant.stop();
    const auto set = load(plant.protocolPath());
    EXPECT_EQ(set->maxText, "1.235");
    EXPECT_EQ(set->minText, "1.234");
}

TEST_F(ProtocolReaderTest, EqualValuesLeaveTheMinimumEmpty) {
    plant.addReference("a");
    plant.addReference("b");
    plant.start();
    plant.value(1, 25.0F);
    plant.value(2, 25.0004F); // reads back as 25.
    plant.stop();
    const auto set = load(plant.protocolPath());
    // Both values give the same text at three decimals, so there is no range to show and only the
    // maximum is filled.
    EXPECT_EQ(set->maxText, "25.");
    EXPECT_EQ(set->minText, "");
}

TEST_F(ProtocolReaderTest, OneLoggedReference) {
    for (int i = 1; i <= 7; ++i)
        plant.addReference(QStringLiteral("Ссылка %1").arg(i));
    plant.start();
    plant.value(7, 3.0F);
    plant.stop();
    const auto set = load(plant.protocolPath());
    EXPECT_EQ(set->loggedReferences, QList<int>{7});
    // Eight entries, for numbers 0 to 7, although only number 7 has a logged value.
    std::vector<bool> flags(8, false);
    flags[7] = true;
    EXPECT_EQ(set->savedValueFlags, flags);
}

TEST_F(ProtocolReaderTest, EventsComeInTimeOrderWhenTheClockWasSetBack) {
    plant.addReference("a");
    plant.start();
    // Value 1 is written at 10:09:00; values 2 and 3 and the closing row follow at 10:04:00, after
    // the clock goes back. Sorting by time therefore moves value 1 to the end, while 2 and 3 keep
    // the order they were written in.
    plant.advance(600);
    plant.value(1, 1.0F);
    plant.advance(-300); // the clock was set back: written later, happened earlier
    plant.value(1, 2.0F);
    plant.value(1, 3.0F); // the same second: kept in the order written
    plant.stop();
    const auto set = load(plant.protocolPath());
    std::vector<float> values;
    std::vector<int> seconds;
    for (const EventRecord& e : set->events) {
        if (set->kind(e) == EventKind::ValueSaved)
            values.push_back(e.value);
        seconds.push_back(e.secondOfDay);
    }
    EXPECT_EQ(values, (std::vector<float>{2.0F, 3.0F, 1.0F}));
    EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
}

// Any ORDER BY of the dialect gives the engine's own order.
TEST_F(ProtocolReaderTest, OtherOrdersMatchTheEngine) {
    plant.addReference("b");
    plant.addReference("a");
    plant.start();
    for (int i = 0; i < 40; ++i) {
        // One step in three goes back 20 seconds and the other two go forward 7, so three steps
        // lose 6 seconds and the order written differs from the order in time.
        plant.advance(i % 3 == 0 ? -20 : 7);
        // Reference and value repeat together after 10 steps, so a pair occurs four times in 40
        // and the later sort keys have to decide between equal rows.
        plant.value(i % 2 + 1, float(i % 5));
        if (i % 9 == 0)
            plant.closeMessages();
    }
    plant.stop();
    const QString query = "Select * From Protocol Order by Reference DESC, Event, EventValue DESC, "
                          "EventDate, EventTime";
    const auto set = load(plant.protocolPath(), query);

    // The engine runs the same query on its own and both results are walked in step. Rows without
    // a reference must also fall where the engine puts them.
    auto db = dbengine::Database::openForReading(plant.protocolPath());
    ASSERT_TRUE(db.ok());
    auto rs = db->openRecordset(query);
    ASSERT_TRUE(rs.ok());
    ASSERT_EQ(rs->recordCount(), set->size());
    for (qsizetype i = 0; !rs->eof(); ++i, (void)rs->moveNext()) {
        const EventRecord& e = set->at(i);
        EXPECT_EQ(set->eventText(e), rs->value(u"Event")->toString()) << i;
        EXPECT_EQ(e.time(), rs->value(u"EventTime")->toTime()) << i;
        // A null in the database is kNoValue in the set, so it is translated before the
        // comparison.
        EXPECT_EQ(e.value, rs->value(u"EventValue")->isNull() ? float(kNoValue)
                                                              : rs->value(u"EventValue")->toFloat())
            << i;
    }
}

TEST_F(ProtocolReaderTest, SelectionQueriesRunOnTheFile) {
    plant.addReference("a");
    plant.addReference("b");
    plant.start();
    plant.value(1, 1.0F);
    plant.advance(3600);
    plant.value(2, 2.0F);
    plant.value(1, 3.0F);
    plant.stop();
    // Of the three values, 1.0 falls at 09:59, before the window, and 2.0 belongs to reference 2.
    // Only 3.0, logged at 10:59 for reference 1, meets both conditions. A time between # signs may
    // omit its seconds, and the * in Like stands for any ending.
    const auto set = load(plant.protocolPath(),
                          "Select * From Protocol Where (Event Like 'Сохранение знач*' and "
                          "(Reference = 1)) and (EventDate = #02/14/2009# and EventTime >= "
                          "#10:30# and EventTime <= #11:00:00#) Order by EventDate, EventTime");
    ASSERT_EQ(set->size(), 1);
    EXPECT_EQ(set->at(0).value, 3.0F);
    EXPECT_EQ(set->loggedReferences, QList<int>{1});

    // A query that matches no row still succeeds, and the totals and texts come back as zero or
    // empty.
    const auto none = load(plant.protocolPath(),
                           "Select * From Protocol Where Event = 'Закрытие окна сообщений' Order "
                           "by EventDate, EventTime");
    EXPECT_FALSE(none->hasData());
    EXPECT_EQ(none->totalSeconds(), 0);
    EXPECT_EQ(none->maxText, "");
    EXPECT_EQ(none->beginTimeText(), "");
    EXPECT_EQ(none->references.size(), 2); // the file's references all the same
}

TEST_F(ProtocolReaderTest, AcknowledgementsReadBackAndSelected) {
    plant.addReference("a");
    plant.addReference("b");
    plant.model().References[2].Frame = 3;
    plant.start();
    plant.value(2, 30.0F);
    plant.advance(5);
    ASSERT_EQ(plant.writer().MkAcknowledgement(2, QStringLiteral("ivanov")), QString());
    plant.stop();

    const auto all = load(plant.protocolPath());
    // File created, process started, value, acknowledgement, process ended; hence index 3 for the
    // acknowledgement.
    ASSERT_EQ(all->size(), 5);
    const EventRecord& ack = all->at(3);
    EXPECT_EQ(all->eventText(ack), QStringLiteral("Квитирование тревоги (ivanov)"));
    EXPECT_EQ(all->kind(ack), EventKind::Acknowledged);
    EXPECT_EQ(ack.reference, 2);
    EXPECT_EQ(ack.frame, 3);
    EXPECT_EQ(all->description(ack), QStringLiteral("b"));
    EXPECT_EQ(ack.value, float(kNoValue));
    // The graph's references are those with logged values only.
    EXPECT_EQ(all->loggedReferences, QList<int>{2});

    // The last item of the selection list, after the references.
    SelectionState state;
    state.selectableReferences = all->loggedReferences;
    // The fixed items, one logged reference and the acknowledgement item make kFixedItems + 2
    // flags. The length has to agree with selectableReferences, because the flags after the fixed
    // items are matched to that list by position.
    state.itemSelection = QList<bool>(kFixedItems + 2, false);
    state.itemSelection.back() = true;
    const auto selected = load(plant.protocolPath(), selectionQuery(state));
    ASSERT_EQ(selected->size(), 1);
    EXPECT_EQ(selected->eventText(selected->at(0)), all->eventText(ack));
}

// The process manager keeps the file open and goes on writing while the viewer reads.
TEST_F(ProtocolReaderTest, ReadsWhileTheManagerWrites) {
    plant.addReference("a");
    plant.start();
    plant.value(1, 1.0F);
    // Three rows: file created, process started, one value. The later loads must see the value
    // added in between and, after stop(), the closing row.
    EXPECT_EQ(load(plant.protocolPath())->size(), 3);
    plant.value(1, 2.0F);
    EXPECT_EQ(load(plant.protocolPath())->size(), 4);
    plant.stop();
    EXPECT_EQ(load(plant.protocolPath())->size(), 5);
}

// Files of other kinds and damaged ones, made by hand.
class BadFileTest : public ::testing::Test {
protected:
    // Creates the tables, then runs the statements in order, so the first insert becomes record 1
    // in the messages. The database object ends with the function, which closes the file before a
    // test reads it. Failures are recorded without stopping, since ASSERT cannot be used where a
    // value is returned.
    QString makeDatabase(const QString& name, const QList<dbengine::TableDef>& tables,
                         const QStringList& statements = {}) {
        const QString path = dir.filePath(name);
        auto db = dbengine::Database::create(path);
        EXPECT_TRUE(db.ok());
        for (const auto& t : tables)
            EXPECT_TRUE(db->createTable(t).ok());
        for (const QString& sql : statements) {
            auto done = db->execute(sql);
            EXPECT_TRUE(done.ok()) << done.error().message.toStdString();
        }
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(BadFileTest, OlderLayoutWithValueAndNoReferences) {
    // The value field may be named Value instead of EventValue, and valueFieldName reports which
    // one was found. The row names reference 4 although there is no References table, and that is
    // no error.
    const QString path =
        makeDatabase("02142009.ksl", {test::protocolTable("Value")},
                     {"INSERT INTO Protocol (EventDate, EventTime, Event, Reference, Value) VALUES "
                      "('2009-02-14', '10:00:00', 'Сохранение значения', 4, 12.5)"});
    const auto set = load(path);
    EXPECT_EQ(set->valueFieldName, "Value");
    ASSERT_EQ(set->size(), 1);
    EXPECT_EQ(set->at(0).value, 12.5F);
    EXPECT_TRUE(set->references.isEmpty());
}

struct BadCase {
    const char* name;
    const char* expected; // part of the message
};

TEST_F(BadFileTest, EachGivesAClearMessage) {
    const QString text = dir.filePath("text.ksl");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Это не база данных, а просто текст.\n");
    }
    // A real database, so it gets past the check that the text file fails and stops at the missing
    // table.
    const QString noProtocol =
        makeDatabase("noprotocol.ksl", {{"References", {FieldDef::integer("Pos")}}});
    const QString wrongType = makeDatabase(
        "wrongtype.ksl", {test::protocolTable("EventValue", FieldDef::integer("EventDate"))});
    const QString noEventField = makeDatabase(
        "noevent.ksl",
        {{"Protocol", {FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime")}}});
    // The first row is valid, so the number 2 in the expected message shows that records count
    // from 1.
    const QString badRow =
        makeDatabase("badrow.ksl", {test::protocolTable()},
                     {"INSERT INTO Protocol (EventDate, EventTime, Event) VALUES ('2009-02-14', "
                      "'10:00:00', 'Запуск процесса')",
                      "INSERT INTO Protocol (EventDate, EventTime, Event, Reference) VALUES "
                      "('2009-02-14', '10:00:01', 'Сохранение значения', 'первая')"});
    // Written day first, whereas the rows that load have the date as year-month-day.
    const QString badDate =
        makeDatabase("baddate.ksl", {test::protocolTable()},
                     {"INSERT INTO Protocol (EventDate, EventTime, Event) VALUES ('14.02.2009', "
                      "'10:00:00', 'Запуск процесса')"});
    const QString hugeNumber = makeDatabase(
        "huge.ksl", {test::protocolTable()},
        {"INSERT INTO Protocol (EventDate, EventTime, Event, Device) VALUES ('2009-02-14', "
         "'10:00:00', 'Запуск процесса', 70000)"});

    // printf builds 256 letters, one more than the 255 allowed; the valid row before it makes this
    // record 2.
    const QString longReference = makeDatabase(
        "longref.ksl", {test::protocolTable(), test::referencesTable()},
        {"INSERT INTO \"References\" (Pos, Description) VALUES (1, 'Температура')",
         "INSERT INTO \"References\" (Pos, Description) VALUES (2, printf('%.*c', 256, 'x'))"});
    // The engine stores 40000 without complaint; it is the reader's range for Pos that excludes
    // it. Protocol has no rows here, so references are checked even without events.
    const QString bigReference =
        makeDatabase("bigref.ksl", {test::protocolTable(), test::referencesTable()},
                     {"INSERT INTO \"References\" (Pos, Description) VALUES (40000, 'Уровень')"});

    const struct {
        QString path;
        const char* part;
    } cases[] = {
        {dir.filePath("missing.ksl"), "не найден"},
        {text, "не является файлом протокола"},
        {noProtocol, "нет таблицы событий Protocol"},
        {wrongType, "поле EventDate таблицы Protocol имеет тип «целое число»"},
        {noEventField, "нет поля Event"},
        {badRow, "в записи № 2 поле Reference"},
        {badDate, "в записи № 1 поле EventDate"},
        {hugeNumber, "поле Device"},
        {longReference, "в таблице References в записи № 2 поле Description длиннее 255 знаков"},
        {bigReference, "в таблице References в записи № 1 поле Pos содержит не целое число от"},
    };
    // ASSERT ends the test at the first file that loads, because there is no error to look at
    // then; a wrong message only fails its own case.
    for (const auto& c : cases) {
        auto set = readEvents(c.path, schema::kAllEventsQuery);
        ASSERT_FALSE(set.ok()) << c.path.toStdString();
        EXPECT_TRUE(set.error().message.contains(QString::fromUtf8(c.part)))
            << set.error().message.toStdString();
    }
}

TEST_F(BadFileTest, AQueryOutsideTheDialectIsRefused) {
    const QString path = makeDatabase("02142009.ksl", {test::protocolTable()});
    // The file itself is valid, so the refusal is due to the query: the dialect takes one
    // statement, and text after the semicolon is a syntax error.
    auto set = readEvents(path, "Select * From Protocol; DROP TABLE Protocol");
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().code, dbengine::ErrorCode::QuerySyntax);
    // Well formed, but it compares a number with a text. Only the failure is checked, not its
    // code.
    auto other = readEvents(path, "Select * From Protocol Where Frame = 'x'");
    EXPECT_FALSE(other.ok());
}

} // namespace
} // namespace els
