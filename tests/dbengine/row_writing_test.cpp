// Rows written in a loop: the texts of dates and times, fields set by position with the same
// checks as by name, the kept statements after a refused row and after a failed commit, and a
// file that really closes while a recordset still holds its statements.

#include "fixtures.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <sqlite3.h>

#include <functional>
#include <limits>
#include <optional>

using namespace dbengine;
using dbtest::TempDirTest;

namespace {

// Checks rows written one after another through a single Recordset, where something left from one
// row could slip into the next. SetUp makes w.ksl with the protocol tables, using the options() of
// the running fixture. Tests look up field indexes once, repeat addNew or edit, setters and update
// for each row, then compare the whole table through stored(), which reads the file apart from the
// recordset. FailedCommitTest adds a reader that holds the file, so that commits fail on demand.
class RowWritingTest : public TempDirTest {
protected:
    void SetUp() override {
        auto created = createWith("w.ksl", dbtest::protocolTables(), options());
        ASSERT_OK(created);
        db_ = std::make_unique<Database>(std::move(created).value());
    }

    // SetUp runs after the object is built, so an override in a derived fixture takes effect. A
    // call from the constructor would get this version instead.
    virtual CreateOptions options() const { return {}; }

    // Every row of one SELECT as SQLite holds it: each value as text, "NULL" for null.
    QList<QStringList> stored(const char* sql) const {
        return dbtest::rawRows(pathOf("w.ksl"), sql);
    }

    std::unique_ptr<Database> db_;
};

TEST_F(RowWritingTest, DatesAndTimesAreWrittenAsTheirExactTexts) {
    struct Case {
        QVariant value;
        const char* text;
    };
    const QList<Case> cases = {
        {QDate(2024, 12, 31), "2024-12-31"},  // end of year
        {QDate(2025, 1, 1), "2025-01-01"},    // its next day, single-digit fields
        {QDate(2024, 2, 29), "2024-02-29"},   // leap day
        {QDate(2000, 2, 29), "2000-02-29"},   // leap day of a century
        {QDate(2009, 2, 3), "2009-02-03"},    //
        {QDate(100, 1, 1), "0100-01-01"},     // the first year a field takes
        {QDate(9999, 12, 31), "9999-12-31"},  // and the last
        {QTime(0, 0, 0), "00:00:00"},         // midnight
        {QTime(23, 59, 59, 999), "23:59:59"}, // milliseconds are dropped, not rounded
        {QTime(1, 2, 3), "01:02:03"},         //
        {QTime(12, 0, 0, 500), "12:00:00"},   //
        {QDateTime(QDate(2024, 12, 31), QTime(0, 0)), "2024-12-31"},  // midnight: the date
        {QDateTime(QDate(1899, 12, 30), QTime(7, 8, 9)), "07:08:09"}, // the zero day: the time
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), "2024-02-29 23:59:59"},
        {QDateTime(QDate(2009, 1, 2), QTime(3, 4, 5)), "2009-01-02 03:04:05"},
    };
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    // Indexes are looked up once and used for every row. The lookup ignores case, as the second
    // name shows.
    const int date = rs->fieldIndex(u"EventDate");
    const int time = rs->fieldIndex(u"eventtime");
    ASSERT_GE(date, 0);
    ASSERT_GE(time, 0);
    QList<QStringList> expected;
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        // The same text by name with a QVariant, by position, and bound through execute().
        ASSERT_OK(rs->addNew());
        ASSERT_OK(rs->setValue(u"EventDate", c.value));
        // The value picks the setter, so a time goes into EventDate and a date into EventTime as
        // well. Both fields take either kind, and the text depends on the value alone. A QDateTime
        // goes by name in both fields.
        if (c.value.typeId() == QMetaType::QDate)
            ASSERT_OK(rs->setDate(time, c.value.toDate()));
        else if (c.value.typeId() == QMetaType::QTime)
            ASSERT_OK(rs->setTime(time, c.value.toTime()));
        else
            ASSERT_OK(rs->setValue(u"EventTime", c.value));
        ASSERT_OK(rs->update());
        // A QVariant bound straight into SQL must give the same text as one set in a recordset.
        // EventTime is not named in the statement, so each case adds a second expected row with
        // NULL there.
        ASSERT_OK(db_->execute(u"INSERT INTO Protocol (EventDate) VALUES (?1)", {c.value}));
        expected.append({text, text});
        expected.append({text, QStringLiteral("NULL")});
    }
    EXPECT_EQ(stored("SELECT EventDate, EventTime FROM Protocol ORDER BY rowid"), expected);
}

TEST_F(RowWritingTest, DateTextsAreQtsOwnFormOverYears) {
    // Four years, a leap year among them, and the first days of a few centuries.
    QList<QDate> dates;
    // Four years with one leap day give 1461 rows, enough to pass every month end and both one-
    // and two-digit fields.
    for (QDate d(2023, 1, 1); d <= QDate(2026, 12, 31); d = d.addDays(1))
        dates.append(d);
    for (int year : {100, 999, 1000, 1899, 1900, 2099, 2100, 9999})
        dates.append(QDate(year, 3, 1));
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    const int date = rs->fieldIndex(u"EventDate");
    const int time = rs->fieldIndex(u"EventTime");
    auto tx = db_->transaction();
    ASSERT_OK(tx);
    QList<QStringList> expected;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        // Steps of 7919 seconds, wrapped at one day, spread the times over the clock: row 1 gets
        // 02:11:59, and row 11 gets 87109 - 86400 = 709 seconds, or 00:11:49. 7919 and 86400 share
        // no factor, so no time repeats within this list.
        const QTime t = QTime(0, 0).addSecs(static_cast<int>(i * 7919 % 86400));
        ASSERT_OK(rs->addNew());
        ASSERT_OK(rs->setDate(date, dates[i]));
        ASSERT_OK(rs->setTime(time, t));
        ASSERT_OK(rs->update());
        // The expected texts come from Qt's formatter, so the library's own writing is measured
        // against an independent one.
        expected.append({dates[i].toString(QStringLiteral("yyyy-MM-dd")),
                         t.toString(QStringLiteral("HH:mm:ss"))});
    }
    ASSERT_OK(tx->commit());
    EXPECT_EQ(stored("SELECT EventDate, EventTime FROM Protocol ORDER BY rowid"), expected);
}

// Each case: by name with a QVariant of one kind, and by position with that kind's setter.
TEST_F(RowWritingTest, SettersByPositionRefuseWhatSetValueRefuses) {
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    const int event = rs->fieldIndex(u"Event");
    const int frame = rs->fieldIndex(u"Frame");
    const int description = rs->fieldIndex(u"Description");
    const int value = rs->fieldIndex(u"EventValue");
    const int date = rs->fieldIndex(u"EventDate");
    EXPECT_EQ(rs->fieldIndex(u"Nope"), -1);
    // Setters by position need a pending row just as setValue does. This is checked before addNew,
    // while none is open.
    EXPECT_EQ(rs->setInteger(frame, 1).error().code, ErrorCode::NotEditing);
    ASSERT_OK(rs->addNew());

    struct Case {
        const char16_t* field;
        QVariant value;
        // Kept as a function so that it runs inside the loop, after setValue has tried the same
        // value on the same pending row.
        std::function<Status()> byPosition;
        std::optional<ErrorCode> code; // nothing: accepted
    };
    // Event takes 200 characters, so these lie one over and exactly on the limit. Cyrillic letters
    // take two bytes each in UTF-8, which shows that characters are counted and not bytes.
    const QString tooLong(201, QChar(0x0416));
    const QString fits(200, QChar(0x0416));
    // Doubles are rounded before the range check: 2.5 becomes 2 and is accepted, while 32767.6
    // becomes 32768 and no longer fits 16 bits. -32768 is the lowest number that does. An invalid
    // date or time is out of range, not null.
    const QList<Case> cases = {
        {u"Event", tooLong, [&] { return rs->setText(event, tooLong); }, ErrorCode::TextTooLong},
        {u"Event", fits, [&] { return rs->setText(event, fits); }, std::nullopt},
        {u"Event", QString(), [&] { return rs->setText(event, QString()); }, std::nullopt},
        {u"Description", QString(), [&] { return rs->setText(description, QString()); },
         ErrorCode::ZeroLength},
        {u"Event", qint64(5), [&] { return rs->setInteger(event, 5); }, ErrorCode::TypeMismatch},
        {u"Frame", qint64(32768), [&] { return rs->setInteger(frame, 32768); },
         ErrorCode::OutOfRange},
        {u"Frame", qint64(-32768), [&] { return rs->setInteger(frame, -32768); }, std::nullopt},
        {u"Frame", 2.5, [&] { return rs->setReal(frame, 2.5); }, std::nullopt},
        {u"Frame", 32767.6, [&] { return rs->setReal(frame, 32767.6); }, ErrorCode::OutOfRange},
        {u"Frame", QString("1"), [&] { return rs->setText(frame, QStringLiteral("1")); },
         ErrorCode::TypeMismatch},
        {u"EventValue", 1e39, [&] { return rs->setReal(value, 1e39); }, ErrorCode::OutOfRange},
        {u"EventValue", std::numeric_limits<double>::quiet_NaN(),
         [&] { return rs->setReal(value, std::numeric_limits<double>::quiet_NaN()); },
         ErrorCode::OutOfRange},
        {u"EventValue", qint64(7), [&] { return rs->setInteger(value, 7); }, std::nullopt},
        {u"EventValue", QDate(2024, 1, 1), [&] { return rs->setDate(value, QDate(2024, 1, 1)); },
         ErrorCode::TypeMismatch},
        {u"EventDate", QDate(50, 1, 1), [&] { return rs->setDate(date, QDate(50, 1, 1)); },
         ErrorCode::OutOfRange},
        {u"EventDate", QDate(), [&] { return rs->setDate(date, QDate()); }, ErrorCode::OutOfRange},
        {u"EventDate", QTime(), [&] { return rs->setTime(date, QTime()); }, ErrorCode::OutOfRange},
        {u"EventDate", QString("2024-01-01"),
         [&] { return rs->setText(date, QStringLiteral("2024-01-01")); }, ErrorCode::TypeMismatch},
        {u"EventDate", qint64(1), [&] { return rs->setInteger(date, 1); }, ErrorCode::TypeMismatch},
    };
    for (const Case& c : cases) {
        const std::string what =
            QString::fromUtf16(c.field).toStdString() + " " + c.value.typeName();
        const Status byName = rs->setValue(c.field, c.value);
        const Status byPosition = c.byPosition();
        EXPECT_EQ(byName.ok(), !c.code.has_value()) << what;
        EXPECT_EQ(byPosition.ok(), !c.code.has_value()) << what;
        if (c.code && !byName.ok() && !byPosition.ok()) {
            EXPECT_EQ(byName.error().code, *c.code) << what;
            EXPECT_EQ(byPosition.error().code, *c.code) << what;
            // The message must match too, not only the code, so a caller can change from names to
            // positions without changing what is reported.
            EXPECT_EQ(byPosition.error().message, byName.error().message) << what;
        }
    }
    // -1 is what fieldIndex gives for an unknown name, and size() is the first index past the end.
    // A failed lookup passed straight to a setter therefore ends as an UnknownField error.
    for (int outside : {-1, static_cast<int>(rs->fields().size())}) {
        EXPECT_EQ(rs->setNull(outside).error().code, ErrorCode::UnknownField);
        EXPECT_EQ(rs->setText(outside, QStringLiteral("x")).error().code, ErrorCode::UnknownField);
    }
}

TEST_F(RowWritingTest, ARowRefusedByTheEngineLeavesTheNextRowsRight) {
    // The UNIQUE column moves the refusal into SQLite: the value passes the field check and fails
    // only when update() runs the insert.
    ASSERT_OK(db_->execute(u"CREATE TABLE \"Keys\" (\"Pos\" SMALLINT UNIQUE, \"Name\" TEXT)"));
    auto rs = db_->openRecordset(u"Keys");
    ASSERT_OK(rs);
    const int pos = rs->fieldIndex(u"Pos");
    const int name = rs->fieldIndex(u"Name");
    // Returns the status of update() unchecked, since some calls are meant to fail. The steps
    // before it must succeed each time.
    auto add = [&](int p, const QString& n) {
        EXPECT_OK(rs->addNew());
        EXPECT_OK(rs->setInteger(pos, p));
        EXPECT_OK(rs->setText(name, n));
        return rs->update();
    };
    ASSERT_OK(add(1, QStringLiteral("первая")));
    const Status twice = add(1, QStringLiteral("вторая"));
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().code, ErrorCode::Constraint);
    EXPECT_TRUE(twice.error().message.contains("Keys")) << twice.error().message.toStdString();
    // Drops the refused row before the next one starts. The check below it shows that the
    // transaction update() opened for this row has ended as well.
    rs->cancelUpdate();
    EXPECT_FALSE(db_->inTransaction());
    ASSERT_OK(add(2, QStringLiteral("третья")));
    // Inside a transaction of the caller the refused row leaves the others to commit.
    {
        auto tx = db_->transaction();
        ASSERT_OK(tx);
        ASSERT_OK(add(3, QStringLiteral("четвёртая")));
        // Only this row is undone. The caller's transaction stays open and keeps row 3, written
        // before it, and row 4, written after.
        EXPECT_EQ(add(3, QStringLiteral("пятая")).error().code, ErrorCode::Constraint);
        rs->cancelUpdate();
        ASSERT_OK(add(4, QStringLiteral("шестая")));
        ASSERT_OK(tx->commit());
    }
    // Six rows were tried and two refused. A refused row must not enter the count, nor may its
    // name appear in the table below.
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_EQ(stored("SELECT Pos, Name FROM Keys ORDER BY rowid"),
              (QList<QStringList>{
                  {"1", "первая"}, {"2", "третья"}, {"3", "четвёртая"}, {"4", "шестая"}}));
}

TEST_F(RowWritingTest, AValueRefusedByTheCheckLeavesNothingOfAnEarlierRow) {
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    const int event = rs->fieldIndex(u"Event");
    const int description = rs->fieldIndex(u"Description");
    const int value = rs->fieldIndex(u"EventValue");
    // Written with all three fields, then with a description refused (the row is written
    // without it, as the protocol writer does), then a value refused, then all three again.
    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setText(event, QStringLiteral("первое")));
    ASSERT_OK(rs->setText(description, QStringLiteral("Температура")));
    ASSERT_OK(rs->setReal(value, 1.5));
    ASSERT_OK(rs->update());

    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setText(event, QStringLiteral("второе")));
    // The refusal is final for this value alone: Description stays unset and the row can still be
    // written with its other fields.
    EXPECT_EQ(rs->setText(description, QString(256, QChar('x'))).error().code,
              ErrorCode::TextTooLong);
    ASSERT_OK(rs->setReal(value, 2.5));
    ASSERT_OK(rs->update());

    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setText(event, QStringLiteral("третье")));
    ASSERT_OK(rs->setText(description, QStringLiteral("Давление")));
    // The same with the last field: were the value of the row before still bound, 2.5 would be
    // stored here.
    EXPECT_EQ(rs->setReal(value, 1e39).error().code, ErrorCode::OutOfRange);
    ASSERT_OK(rs->update());

    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setText(event, QStringLiteral("четвёртое")));
    ASSERT_OK(rs->setText(description, QStringLiteral("Уровень")));
    ASSERT_OK(rs->setReal(value, 4.5));
    ASSERT_OK(rs->update());

    // The NULLs are the point of the test. A statement reused without clearing its values would
    // put the text of row 1 into row 2, and 2.5 into row 3.
    EXPECT_EQ(stored("SELECT Event, Description, EventValue FROM Protocol ORDER BY rowid"),
              (QList<QStringList>{{"первое", "Температура", "1.5"},
                                  {"второе", "NULL", "2.5"},
                                  {"третье", "Давление", "NULL"},
                                  {"четвёртое", "Уровень", "4.5"}}));
    EXPECT_EQ(rs->recordCount(), 4);
}

TEST_F(RowWritingTest, EditsAndDeletesGoOnWithTheirKeptStatements) {
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    const int event = rs->fieldIndex(u"Event");
    const int frame = rs->fieldIndex(u"Frame");
    for (int i = 1; i <= 4; ++i) {
        ASSERT_OK(rs->addNew());
        ASSERT_OK(rs->setText(event, QString::number(i)));
        ASSERT_OK(rs->update());
    }
    // The rows were added to an empty recordset, so the requery brings it to the first of them
    // before the edits begin.
    ASSERT_OK(rs->requery());
    for (int i = 1; i <= 4; ++i, dbtest::next(*rs)) {
        ASSERT_OK(rs->edit());
        // Even rows change Frame alone, odd rows Event and Frame. The set of changed fields thus
        // differs from one update to the next, and a statement kept for one set must not serve the
        // other.
        if (i % 2 == 0) {
            ASSERT_OK(rs->setInteger(frame, i));
        } else {
            ASSERT_OK(rs->setText(event, QStringLiteral("=%1").arg(i)));
            ASSERT_OK(rs->setNull(frame));
        }
        ASSERT_OK(rs->update());
        // An even row must still show its old Event, since an update writes the changed fields and
        // leaves the others.
        EXPECT_EQ(rs->value(u"Event").valueOr({}).toString(),
                  i % 2 == 0 ? QString::number(i) : QStringLiteral("=%1").arg(i));
    }
    // Moves to row 2 and deletes it, then steps from the gap to row 3 and deletes that. Rows 1 and
    // 4 are left, with their edits.
    ASSERT_OK(rs->moveFirst());
    ASSERT_OK(rs->moveNext());
    ASSERT_OK(rs->deleteCurrent());
    ASSERT_OK(rs->moveNext());
    ASSERT_OK(rs->deleteCurrent());
    EXPECT_EQ(stored("SELECT Event, Frame FROM Protocol ORDER BY rowid"),
              (QList<QStringList>{{"=1", "NULL"}, {"4", "4"}}));
}

// A file being created keeps a rollback journal: its commit waits for readers to leave.
class FailedCommitTest : public RowWritingTest {
protected:
    CreateOptions options() const override {
        CreateOptions o;
        // A commit that meets the reader gives up after 20 milliseconds, which keeps the tests
        // with expected Busy results short.
        o.busyTimeoutMs = 20;
        return o;
    }

    // Another program in the middle of reading the file.
    void startReader() {
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(pathOf("w.ksl")).constData(), &reader_,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        // BEGIN alone takes no lock in SQLite. The SELECT takes the shared lock, and the open
        // transaction holds it until endReader commits.
        ASSERT_EQ(sqlite3_exec(reader_, "BEGIN; SELECT count(*) FROM Protocol;", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }
    void endReader() {
        sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(reader_);
        // Cleared so that TearDown does not end the same connection twice.
        reader_ = nullptr;
    }
    // An assertion that fails between startReader and endReader leaves the test with the reader
    // open; it is ended here.
    void TearDown() override {
        if (reader_ != nullptr)
            endReader();
    }

    qint64 rows() const {
        // value(0) gives an empty default for a missing row or column, so a query without a result
        // counts as 0.
        return stored("SELECT count(*) FROM Protocol").value(0).value(0).toLongLong();
    }

    sqlite3* reader_ = nullptr;
};

TEST_F(FailedCommitTest, TheTransactionStatementsServeAgainAfterACommitFailed) {
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    const int event = rs->fieldIndex(u"Event");
    auto add = [&](const QString& text) {
        EXPECT_OK(rs->addNew());
        EXPECT_OK(rs->setText(event, text));
        return rs->update();
    };

    // A transaction of the caller: its commit fails while the reader stays, and succeeds
    // when tried again after the reader has left.
    auto tx = db_->transaction();
    ASSERT_OK(tx);
    ASSERT_OK(add(QStringLiteral("1")));
    // The reader comes in after the row is written but before the commit. Under a rollback journal
    // SQLite still lets readers in at that point, and the lock is missed only when the commit
    // needs the file for itself.
    startReader();
    const Status busy = tx->commit();
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().code, ErrorCode::Busy);
    // A busy commit does not end the transaction: the object stays active and the row stays
    // pending, so the caller may commit again or roll back.
    EXPECT_TRUE(tx->isActive());
    EXPECT_TRUE(db_->inTransaction());
    endReader();
    ASSERT_OK(tx->commit());
    EXPECT_FALSE(db_->inTransaction());
    EXPECT_EQ(rows(), 1);

    // Failed again, then rolled back: the row is gone and the next transaction begins.
    auto second = db_->transaction();
    ASSERT_OK(second);
    ASSERT_OK(add(QStringLiteral("2")));
    startReader();
    EXPECT_EQ(second->commit().error().code, ErrorCode::Busy);
    endReader();
    // With the reader gone a commit would work again, so this shows that a rollback is still
    // possible after a failed commit and that it removes the row.
    ASSERT_OK(second->rollback());
    EXPECT_FALSE(db_->inTransaction());
    EXPECT_EQ(rows(), 1);

    // A row in its own transaction: the failed commit rolls it back, and it does not join
    // the recordset; the next row is written.
    startReader();
    // No caller's transaction is open, so update() commits by itself and returns the Busy error.
    // There is nothing to try again later: the row has to be added anew.
    const Status alone = add(QStringLiteral("3"));
    EXPECT_EQ(alone.error().code, ErrorCode::Busy);
    rs->cancelUpdate();
    EXPECT_FALSE(db_->inTransaction());
    endReader();
    ASSERT_OK(add(QStringLiteral("4")));
    auto third = db_->transaction();
    ASSERT_OK(third);
    ASSERT_OK(add(QStringLiteral("5")));
    ASSERT_OK(third->commit());
    EXPECT_EQ(rows(), 3);
    // Row 2 was rolled back by the test and row 3 by its own failed commit. The three others show
    // that begin, commit and rollback kept working after each failure.
    EXPECT_EQ(stored("SELECT Event FROM Protocol ORDER BY rowid"),
              (QList<QStringList>{{"1"}, {"4"}, {"5"}}));
}

TEST_F(RowWritingTest, ClosingTheDatabaseClosesTheFileWhileARecordsetLives) {
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setText(rs->fieldIndex(u"Event"), QStringLiteral("x")));
    ASSERT_OK(rs->update());
    ASSERT_OK(rs->requery());
    ASSERT_OK(rs->value(u"Event")); // the page read is kept too
    // Counts the open descriptors of this process that point to the file, from the links Linux
    // keeps under /proc/self/fd. Those links hold resolved paths, so the file's path is made
    // canonical before comparing.
    auto openDescriptors = [&] {
        int count = 0;
        const QString file = QFileInfo(pathOf("w.ksl")).canonicalFilePath();
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files))
            count += fd.symLinkTarget() == file ? 1 : 0;
        return count;
    };
    // Shows that the count does find the open file. Without this, the zero after closing would
    // prove nothing.
    EXPECT_GT(openDescriptors(), 0);
    // SQLite keeps a connection's file open while prepared statements remain on it, so closing has
    // to release those the living recordset still holds.
    db_->close();
    EXPECT_EQ(openDescriptors(), 0);
    // The recordset outlives its database, and its calls answer with Closed. That comes before
    // other checks: update() has no pending row here, yet reports Closed and not NotEditing.
    EXPECT_EQ(rs->addNew().error().code, ErrorCode::Closed);
    EXPECT_EQ(rs->update().error().code, ErrorCode::Closed);
    EXPECT_EQ(rs->value(u"Event").error().code, ErrorCode::Closed);
    EXPECT_EQ(rs->deleteCurrent().error().code, ErrorCode::Closed);
}

} // namespace
