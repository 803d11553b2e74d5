// Fast reading (RowCursor), row counts and the engine-side copy of rows between files.

#include "fixtures.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>

using namespace dbengine;
using dbtest::TempDirTest;

namespace {

// Checks forward-only reading through cursors, the row counts and their bound, and copying of rows
// between files. The cursor tests start from four rows written to p.ksl out of time order, so
// written order and sorted order give different answers, and each test opens the file anew with
// the access it needs. Results carry either a value or an error code, and refusals are checked by
// that code. The copy tests share no rows: each builds its own source and target and compares what
// arrived with what was put in.
class RowCursorTest : public TempDirTest {
protected:
    void SetUp() override {
        // Both db and rs are locals, so they are gone before a test body opens p.ksl again.
        auto db = createWith("p.ksl", dbtest::protocolTables());
        ASSERT_OK(db);
        auto rs = db->openRecordset(u"Protocol");
        ASSERT_OK(rs);
        // Written out of time order on purpose.
        const struct {
            int day;
            int hour;
            const char* event;
            QVariant reference;
            // An empty QVariant stores a null, which the first row uses for both Reference and
            // EventValue.
            QVariant value;
        } rows[] = {{14, 10, "Запуск процесса", {}, {}},
                    {14, 12, "Сохранение значения", 2, 1.5},
                    {14, 11, "Сохранение значения", 1, -2.25},
                    {15, 9, "Сохранение значения", 2, 7.0}};
        for (const auto& r : rows) {
            ASSERT_OK(rs->addNew());
            ASSERT_OK(rs->setValue(u"EventDate", QDate(2009, 2, r.day)));
            ASSERT_OK(rs->setValue(u"EventTime", QTime(r.hour, 30, 15)));
            ASSERT_OK(rs->setValue(u"Event", QString::fromUtf8(r.event)));
            ASSERT_OK(rs->setValue(u"Reference", r.reference));
            ASSERT_OK(rs->setValue(u"EventValue", r.value));
            ASSERT_OK(rs->update());
        }
    }

    // Hours of every row of `source`, as the cursor gives them.
    QList<int> hours(Database& db, QStringView source, CursorOrder order) {
        // A fatal gtest assertion cannot stand in a function that returns a value, so a failed
        // open is recorded and the empty list goes back to the caller's comparison.
        QList<int> out;
        auto cursor = db.openCursor(source, order);
        EXPECT_OK(cursor);
        if (!cursor)
            return out;
        // Asked for in lower case although the field is EventTime: column lookup takes no notice
        // of case. The index is found once and holds for every row of the cursor.
        const int time = cursor->indexOf(u"eventtime");
        for (;;) {
            auto row = cursor->next();
            EXPECT_OK(row);
            // Two ways out of the loop: next() failed, or it succeeded and says there is no
            // further row.
            if (!row || !*row)
                break;
            // Whole hours only: 10:30:15 is 37815 seconds, and 37815 / 3600 gives 10. The second
            // of the day is read without a check, so every row of the source must have a time in
            // this column.
            out.append(*cursor->dateTime(time)->secondOfDay / 3600);
        }
        return out;
    }
};

TEST_F(RowCursorTest, OrdersAsQueriedOrAsWritten) {
    auto db = Database::open(pathOf("p.ksl"), {.readOnly = true});
    ASSERT_OK(db);
    const QString query = "Select * From Protocol Order by EventDate, EventTime";
    // Sorted by day first, so the 9 o'clock row of the 15th comes after all three rows of the
    // 14th.
    EXPECT_EQ(hours(*db, query, CursorOrder::AsQueried), (QList<int>{10, 11, 12, 9}));
    // Written sets the query's Order by aside and gives the rows as SetUp added them.
    EXPECT_EQ(hours(*db, query, CursorOrder::Written), (QList<int>{10, 12, 11, 9}));
    EXPECT_EQ(hours(*db, u"Protocol", CursorOrder::AsQueried), (QList<int>{10, 12, 11, 9}));
    // The condition still picks the rows, here the second and the fourth as written, and the only
    // column selected is the one hours() looks up.
    EXPECT_EQ(
        hours(*db, u"Select EventTime From Protocol Where Reference = 2", CursorOrder::AsQueried),
        (QList<int>{12, 9}));

    auto cursor = db->openCursor(u"Select * From Protocol Order by Reference DESC, EventTime",
                                 CursorOrder::Written);
    ASSERT_OK(cursor);
    // The sort keys of the query are reported even though Written does not apply them, so a caller
    // can sort for itself. The flag is true for DESC.
    EXPECT_EQ(cursor->orderKeys(), (QList<OrderKey>{{"Reference", true}, {"EventTime", false}}));
    EXPECT_EQ(cursor->tableName(), "Protocol");
    EXPECT_EQ(cursor->fields().size(), 8);
    // An unknown column is -1 and not an error, so a caller has to test the index before using it.
    EXPECT_EQ(cursor->indexOf(u"Nothing"), -1);
}

TEST_F(RowCursorTest, ColumnsInTheirStoredForms) {
    auto db = Database::open(pathOf("p.ksl"), {.readOnly = true});
    ASSERT_OK(db);
    auto cursor = db->openCursor(u"Protocol");
    ASSERT_OK(cursor);
    // A column can be read only once next() has stood the cursor on a row. This is the first row
    // as written, the one with nulls.
    ASSERT_TRUE(*cursor->next());
    const int date = cursor->indexOf(u"EventDate");
    const int event = cursor->indexOf(u"Event");
    const int reference = cursor->indexOf(u"Reference");
    const int value = cursor->indexOf(u"EventValue");
    EXPECT_EQ(cursor->dateTime(date)->julianDay, QDate(2009, 2, 14).toJulianDay());
    // A stored date without a time fills the day and leaves the second of the day empty, which
    // differs from midnight, second 0.
    EXPECT_FALSE(cursor->dateTime(date)->secondOfDay);
    EXPECT_EQ(cursor->kind(event), StoredKind::Text);
    EXPECT_EQ(QString::fromUtf8(cursor->bytes(event)), "Запуск процесса");
    EXPECT_TRUE(cursor->isNull(reference));
    // A null gives no date at all, as does text that cannot be read as one further down.
    EXPECT_FALSE(cursor->dateTime(reference));
    // The same in one look a column.
    EXPECT_EQ(cursor->value(event).kind, StoredKind::Text);
    EXPECT_EQ(QString::fromUtf8(cursor->value(event).bytes), "Запуск процесса");
    EXPECT_EQ(cursor->value(reference).kind, StoredKind::Null);
    // The second row as written, with Reference 2 and EventValue 1.5. The same column index now
    // has another kind, since the kind belongs to the value in the row and not to the column.
    ASSERT_TRUE(*cursor->next());
    EXPECT_EQ(cursor->kind(reference), StoredKind::Integer);
    EXPECT_EQ(cursor->integer(reference), 2);
    EXPECT_EQ(cursor->kind(value), StoredKind::Real);
    EXPECT_EQ(cursor->real(value), 1.5);
    EXPECT_EQ(cursor->value(reference).kind, StoredKind::Integer);
    EXPECT_EQ(cursor->value(reference).integer, 2);
    EXPECT_EQ(cursor->value(value).kind, StoredKind::Real);
    EXPECT_EQ(cursor->value(value).real, 1.5);
    EXPECT_FALSE(cursor->dateTime(event)); // text that is no date
    // The third and fourth rows; the cursor then has none left.
    ASSERT_TRUE(*cursor->next());
    ASSERT_TRUE(*cursor->next());
    EXPECT_FALSE(*cursor->next());
    EXPECT_FALSE(*cursor->next()); // stays at the end
}

TEST_F(RowCursorTest, QueriesOutsideTheDialectAreRefused) {
    auto db = Database::open(pathOf("p.ksl"), {.readOnly = true});
    ASSERT_OK(db);
    // A second statement after the semicolon makes the whole text a syntax error, so the Select
    // before it is not run either.
    EXPECT_EQ(db->openCursor(u"Select * From Protocol; DELETE FROM Protocol").error().code,
              ErrorCode::QuerySyntax);
    EXPECT_EQ(db->openCursor(u"Select * From Nothing").error().code, ErrorCode::UnknownTable);
}

// A writer commits while the cursor reads: the cursor keeps its snapshot.
TEST_F(RowCursorTest, AWriterGoesOnWhileACursorReads) {
    auto writer = Database::open(pathOf("p.ksl"));
    ASSERT_OK(writer);
    const auto add = [&] {
        return writer->execute(u"INSERT INTO Protocol (EventDate, EventTime, Event) VALUES "
                               u"('2009-02-15', '10:00:00', 'Завершение процесса')");
    };
    // The writer's first write puts the file in WAL, as the process manager's first event does.
    ASSERT_OK(add());
    auto reader = Database::openForReading(pathOf("p.ksl"));
    ASSERT_OK(reader);
    auto cursor = reader->openCursor(u"Protocol");
    ASSERT_OK(cursor);
    // The first step starts the read, and with it the snapshot: four rows from SetUp and one from
    // the writer.
    ASSERT_TRUE(*cursor->next());
    ASSERT_OK(add());
    // Starts at 1 because the row above has already been taken.
    int rows = 1;
    while (*cursor->next())
        ++rows;
    // The row committed during the read is not among them. Once the cursor has come to its end,
    // the count below, on the same connection, sees all 6.
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(*reader->rowCount(u"protocol"), 6);
    EXPECT_EQ(reader->rowCount(u"Nothing").error().code, ErrorCode::UnknownTable);
}

// The bound of the rows that reading reserves room by: exact for rows only added, never below
// the count, and held to what the file could hold when the row keys are far apart.
TEST_F(RowCursorTest, RowCountBoundFromTheRowKeys) {
    auto db = Database::open(pathOf("p.ksl"));
    ASSERT_OK(db);
    // Keys 1 to 4 span 4 - 1 + 1 = 4, which is also the count.
    EXPECT_EQ(*db->rowCountBound(u"Protocol"), 4);
    // Takes out the row written third. Keys 1, 2 and 4 are left, so the span stays 4 while the
    // count falls to 3.
    ASSERT_OK(db->execute(u"DELETE FROM Protocol WHERE EventTime = '11:30:15'"));
    EXPECT_EQ(*db->rowCountBound(u"Protocol"), 4);
    EXPECT_EQ(*db->rowCount(u"Protocol"), 3);
    // Keys at both ends of their range: the span would not fit a signed number.
    ASSERT_OK(db->execute(u"INSERT INTO Protocol (rowid, EventDate) VALUES "
                          u"(-9223372036854775808, '2009-02-16'), "
                          u"(9223372036854775807, '2009-02-16')"));
    const QFileInfo file(pathOf("p.ksl"));
    const qint64 bound = *db->rowCountBound(u"Protocol");
    // Three rows were left and two were added. The span of their keys is 2 to the power 64, so the
    // bound has to come from the size of the file instead.
    EXPECT_GE(bound, 5);
    EXPECT_LE(bound, file.size() / 6 + 1);
    ASSERT_OK(db->clearTable(u"Protocol"));
    // With no row there is no lowest or highest key, and the bound is 0.
    EXPECT_EQ(*db->rowCountBound(u"Protocol"), 0);
    EXPECT_EQ(db->rowCountBound(u"Nothing").error().code, ErrorCode::UnknownTable);
}

// Adds nothing to the temporary folder, since every copy test needs a source and a target of its
// own.
class CopyRowsTest : public TempDirTest {};

TEST_F(CopyRowsTest, CopiesInWrittenOrderInStepsWithoutChangingTheSource) {
    {
        // The block closes the source before its bytes are read for the comparison.
        auto source = createWith("source.ksl", dbtest::protocolTables());
        ASSERT_OK(source);
        // Row i gets Reference 26 - i and EventValue i * 0.5, so Reference falls as the rows go
        // on. A copy sorted by Reference would come out reversed and be noticed.
        auto filled = source->execute(
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25) "
            u"INSERT INTO Protocol (EventDate, EventTime, Event, Reference, EventValue) "
            u"SELECT '2009-02-14', '10:00:00', 'Сохранение значения', 26 - i, i * 0.5 FROM n");
        ASSERT_OK(filled);
    }
    QFile file(pathOf("source.ksl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is kept, to show that the copy changes not a byte of the source.
    const QByteArray before = file.readAll();
    file.close();

    // The target table has only four of the source's fields, so the values must go by the names in
    // the list and not by position.
    auto target = createWith(
        "merge.tmp", {{"Protocol",
                       {FieldDef::text("Event", 200, true), FieldDef::integer("Reference"),
                        FieldDef::text("Description", 255, false), FieldDef::dbl("EventValue")}}});
    ASSERT_OK(target);
    QList<qint64> progress;
    QList<double> shares;
    auto copied = target->copyRows(
        pathOf("source.ksl"), u"Protocol", u"Protocol",
        {{"Event", "Event"},
         {"Reference", "Reference"},
         {"Description", ""},
         {"EventValue", "EventValue"}},
        [&](qint64 rows, double share) {
            progress.append(rows);
            shares.append(share);
        },
        10);
    ASSERT_OK(copied);
    EXPECT_EQ(*copied, 25);
    // Steps of 10 over 25 rows: the last step is short and is still reported. The shares are
    // 10/25, 20/25 and 25/25.
    EXPECT_EQ(progress, (QList<qint64>{10, 20, 25}));
    EXPECT_EQ(shares, (QList<double>{0.4, 0.8, 1.0}));

    auto rs = target->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    // The record set moves in step with i, so row 1 must hold Reference 25 and row 25 must hold 1.
    for (int i = 1; i <= 25; ++i, dbtest::next(*rs)) {
        EXPECT_EQ(rs->value(u"Reference")->toInt(), 26 - i);
        EXPECT_EQ(rs->value(u"EventValue")->toDouble(), i * 0.5);
        EXPECT_TRUE(*rs->isNull(u"Description"));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    // Again, now the source is attached no more.
    EXPECT_EQ(
        *target->copyRows(pathOf("source.ksl"), u"Protocol", u"Protocol", {{"Event", "Event"}}),
        25);
    // A second copy adds to the rows already there and replaces none: 25 + 25.
    EXPECT_EQ(*target->rowCount(u"Protocol"), 50);
}

// Row keys far apart, at both ends of their range: every row copied in order, in steps that
// go over the gaps between the keys at once.
TEST_F(CopyRowsTest, RowKeysFarApartAreCopiedInOrder) {
    {
        auto source = createWith("source.ksl", dbtest::protocolTables());
        ASSERT_OK(source);
        // Reference numbers the rows in the order of their keys, so the copy can be checked by
        // counting from 1 to 6.
        ASSERT_OK(source->execute(u"INSERT INTO Protocol (rowid, EventDate, Reference) VALUES "
                                  u"(-9223372036854775808, '2009-02-14', 1), (1, '2009-02-14', 2), "
                                  u"(2, '2009-02-14', 3), (3, '2009-02-14', 4), "
                                  u"(4611686018427387904, '2009-02-14', 5), "
                                  u"(9223372036854775807, '2009-02-14', 6)"));
    }
    auto target = createWith("merge.tmp", {{"Protocol", {FieldDef::integer("Reference")}}});
    ASSERT_OK(target);
    QList<qint64> progress;
    QList<double> shares;
    auto copied = target->copyRows(
        pathOf("source.ksl"), u"Protocol", u"Protocol", {{"Reference", "Reference"}},
        [&](qint64 rows, double share) {
            progress.append(rows);
            shares.append(share);
        },
        2);
    ASSERT_OK(copied);
    EXPECT_EQ(*copied, 6);
    ASSERT_FALSE(progress.isEmpty());
    // How the rows fall into steps is left open here; only the final total and the final share are
    // fixed.
    EXPECT_EQ(progress.last(), 6);
    EXPECT_EQ(shares.last(), 1.0);
    // The share must never go back and never be negative, which a key span worked out in signed
    // numbers could cause by overflowing.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GE(shares.first(), 0.0);
    auto rs = target->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    for (int i = 1; i <= 6; ++i, dbtest::next(*rs))
        EXPECT_EQ(rs->value(u"Reference")->toInt(), i);
    // The loop has stepped past the sixth row, so the end here means no row was copied twice.
    EXPECT_TRUE(rs->eof());
}

TEST_F(CopyRowsTest, FailuresLeaveNoRowAndNoAttachment) {
    // The source table stays empty, so the successful copy at the end gives 0.
    ASSERT_OK(createWith("source.ksl", dbtest::protocolTables()));
    auto target = createWith("merge.tmp", dbtest::protocolTables());
    ASSERT_OK(target);
    const QList<CopyField> fields{{"Event", "Event"}};
    EXPECT_EQ(target->copyRows(pathOf("none.ksl"), u"Protocol", u"Protocol", fields).error().code,
              ErrorCode::NotFound);
    EXPECT_EQ(target->copyRows(pathOf("source.ksl"), u"Nothing", u"Protocol", fields).error().code,
              ErrorCode::UnknownTable);
    EXPECT_EQ(
        target->copyRows(pathOf("source.ksl"), u"Protocol", u"Protocol", {{"Event", "Nothing"}})
            .error()
            .code,
        ErrorCode::UnknownField);
    {
        // A copy is refused while the target has a transaction open. The block ends the
        // transaction before the last copy is tried.
        auto tx = target->transaction();
        ASSERT_OK(tx);
        EXPECT_EQ(
            target->copyRows(pathOf("source.ksl"), u"Protocol", u"Protocol", fields).error().code,
            ErrorCode::TransactionState);
    }
    // After every failure the source can be attached again.
    EXPECT_EQ(*target->copyRows(pathOf("source.ksl"), u"Protocol", u"Protocol", fields), 0);
}

} // namespace

// Pieces of a table by row key: each piece goes on after the last key of the one before and
// sees rows written in between; a piece holds no snapshot once read to its end.
TEST_F(RowCursorTest, PiecesByRowKeyGoOnWhereTheLastEnded) {
    auto writer = Database::open(pathOf("p.ksl"));
    ASSERT_OK(writer);
    auto reader = Database::openForReading(pathOf("p.ksl"));
    ASSERT_OK(reader);
    // Reads at most `limit` rows with keys above `after` and returns their keys. The cursor lives
    // only inside the call, so nothing stays open between pieces.
    const auto piece = [&](qint64 after, qint64 limit) {
        QList<qint64> keys;
        auto cursor = reader->openCursorAfterKey(u"Protocol", after, limit);
        EXPECT_OK(cursor);
        if (!cursor)
            return keys;
        EXPECT_EQ(cursor->fields().size(), 8);
        const int event = cursor->indexOf(u"Event");
        while (*cursor->next()) {
            EXPECT_FALSE(cursor->bytes(event).isEmpty());
            keys.append(cursor->rowKey());
        }
        return keys;
    };
    // The last key of one piece is the `after` of the next: 1 to 3, then 4, then nothing.
    EXPECT_EQ(piece(0, 3), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(piece(3, 3), (QList<qint64>{4}));
    EXPECT_EQ(piece(4, 3), (QList<qint64>{}));
    ASSERT_OK(writer->execute(u"INSERT INTO Protocol (EventDate, EventTime, Event) VALUES "
                              u"('2009-02-15', '10:00:00', 'Завершение процесса')"));
    // The same call gave nothing before the insert. The new row has key 5, and the reader, opened
    // earlier, sees it at once.
    EXPECT_EQ(piece(4, 3), (QList<qint64>{5}));
    // A limit of 0 means no rows, not all of them, although keys above 1 exist.
    EXPECT_EQ(piece(1, 0), (QList<qint64>{}));
    // Only the name of a table is taken here; a query that openCursor would accept is a syntax
    // error.
    EXPECT_EQ(reader->openCursorAfterKey(u"Select * From Protocol", 0, 1).error().code,
              ErrorCode::QuerySyntax);
    EXPECT_EQ(reader->openCursorAfterKey(u"Nothing", 0, 1).error().code, ErrorCode::UnknownTable);
}
