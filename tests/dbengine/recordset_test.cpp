// Recordsets: navigation, edits, find, nulls, value checks and storage forms.

#include "fixtures.h"

#include "dbengine/valuekinds.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <sqlite3.h>

#include <cmath>
#include <limits>

using namespace dbengine;
using dbtest::TempDirTest;

namespace {

// Base of the tests below. Each test starts with a new r.ksv that has the project tables and no
// rows added by the fixture; tests that need Protocol create it themselves. Data goes in through
// addPorts or a recordset and is checked through a recordset or, where the storage form matters,
// through stored().
class RecordsetTest : public TempDirTest {
protected:
    void SetUp() override {
        auto created = createWith("r.ksv", dbtest::projectTables());
        ASSERT_OK(created);
        db_ = std::make_unique<Database>(std::move(created).value());
    }

    // Ports with Pos 1..count and Num = 10 * Pos.
    void addPorts(int count) {
        // A failed assertion in a helper returns from the helper only, and the calling test goes
        // on. It still ends up marked as failed.
        auto rs = db_->openRecordset(u"Ports");
        ASSERT_OK(rs);
        // The rows go in under one transaction, so the 700 rows of the paging test cost one commit
        // instead of 700.
        auto tx = db_->transaction();
        ASSERT_OK(tx);
        for (int pos = 1; pos <= count; ++pos) {
            ASSERT_OK(rs->addNew());
            ASSERT_OK(rs->setValue(u"Pos", pos));
            ASSERT_OK(rs->setValue(u"Num", 10 * pos));
            // Odd positions are visible. With six ports these are 1, 3 and 5, which the filter
            // test relies on.
            ASSERT_OK(rs->setValue(u"Visible", pos % 2 == 1));
            ASSERT_OK(rs->update());
        }
        // Must come after the last update: the tests open their own recordsets next and expect the
        // rows to be there.
        ASSERT_OK(tx->commit());
    }

    // A failed read is reported and gives -1, a value that no row made by addPorts has in Pos or
    // Num. Callers can therefore compare the result without checking for errors themselves.
    static int intOf(const Recordset& rs, QStringView field) {
        auto v = rs.value(field);
        EXPECT_TRUE(v.ok()) << (v.ok() ? std::string() : v.error().message.toStdString());
        return v.ok() ? v->toInt() : -1;
    }

    // What SQLite itself holds: typeof() and the value as text.
    QStringList stored(const char* sql) const {
        // Uses its own read-only connection, because a Recordset would turn the values back into
        // field types and hide how they are stored. It sees committed data only, so call it after
        // update().
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(pathOf("r.ksv")).constData(), &raw, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt* st = nullptr;
        QStringList out;
        // One step, so only the first row is returned, with one entry per column. A bad statement
        // and an empty result both give an empty list, which fails the comparison in the caller.
        if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            // The pointer from sqlite3_column_text is valid only until the statement moves on or
            // is finalized, so the text is copied at once.
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                out.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        }
        // SQLite accepts a null statement here, which is what a failed prepare leaves behind. The
        // statement goes before the connection it belongs to.
        sqlite3_finalize(st);
        sqlite3_close_v2(raw);
        return out;
    }

    // Shared by the test and addPorts, so recordsets opened by either work on the same connection.
    std::unique_ptr<Database> db_;
};

// With no rows both ends are reported at once and the position is -1. Every operation that needs a
// row must return NoCurrentRecord instead of quietly doing nothing.
TEST_F(RecordsetTest, EmptyRecordsetIsAtBofAndEofAndRefusesMoves) {
    auto rs = db_->openRecordset(u"Ports");
    ASSERT_OK(rs);
    EXPECT_TRUE(rs->bof());
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(rs->position(), -1);
    // The four moves share one signature, so they can be called through a member pointer in one
    // loop.
    for (auto move : {&Recordset::moveFirst, &Recordset::moveLast, &Recordset::moveNext,
                      &Recordset::movePrevious}) {
        // rs is a result object, so it is dereferenced first to reach the Recordset that the
        // member pointer applies to.
        Status st = ((*rs).*move)();
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().code, ErrorCode::NoCurrentRecord);
    }
    EXPECT_EQ(rs->value(u"Pos").error().code, ErrorCode::NoCurrentRecord);
    EXPECT_EQ(rs->edit().error().code, ErrorCode::NoCurrentRecord);
    EXPECT_EQ(rs->deleteCurrent().error().code, ErrorCode::NoCurrentRecord);
}

// There is one place before the first row and one after the last. Stepping onto either is a
// successful move; stepping beyond it is an error.
TEST_F(RecordsetTest, NavigationWalksBothWaysAndStopsAtTheEnds) {
    addPorts(4);
    auto rs = db_->openRecordset(u"SELECT * FROM Ports ORDER BY Pos");
    ASSERT_OK(rs);
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_FALSE(rs->bof());
    EXPECT_EQ(intOf(*rs, u"Pos"), 1);

    QList<int> seen;
    for (; !rs->eof(); dbtest::next(*rs))
        seen.append(intOf(*rs, u"Pos"));
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4}));
    // The loop has left the recordset at EOF, so a further step is refused. The movePrevious below
    // then returns to the last row, which shows that the refusal did not shift the place.
    EXPECT_EQ(rs->moveNext().error().code, ErrorCode::NoCurrentRecord);

    ASSERT_OK(rs->movePrevious());
    EXPECT_EQ(intOf(*rs, u"Pos"), 4);
    ASSERT_OK(rs->moveFirst());
    ASSERT_OK(rs->movePrevious());
    // Stepping back from the first row succeeds and reaches BOF; it is the next step back that
    // fails.
    EXPECT_TRUE(rs->bof());
    EXPECT_FALSE(rs->eof());
    EXPECT_EQ(rs->movePrevious().error().code, ErrorCode::NoCurrentRecord);
    ASSERT_OK(rs->moveNext());
    EXPECT_EQ(intOf(*rs, u"Pos"), 1);
    ASSERT_OK(rs->moveLast());
    EXPECT_EQ(rs->position(), 3);
    EXPECT_EQ(intOf(*rs, u"Num"), 40);
    // Positions count from 0, so moveTo(1) gives the row with Pos 2. With four rows the last valid
    // position is 3, and 4 is already refused.
    ASSERT_OK(rs->moveTo(1));
    EXPECT_EQ(intOf(*rs, u"Pos"), 2);
    EXPECT_EQ(rs->moveTo(4).error().code, ErrorCode::NoCurrentRecord);
    EXPECT_EQ(rs->moveTo(-1).error().code, ErrorCode::NoCurrentRecord);
    // The two refused moves must leave the current row as it was.
    EXPECT_EQ(intOf(*rs, u"Pos"), 2);
}

// Visible serves in the condition but is not selected, so the recordset must not know it as a
// field.
TEST_F(RecordsetTest, OrderAndFilterOfASelectText) {
    addPorts(6);
    auto rs =
        db_->openRecordset(u"select Pos, Num from Ports where Visible = true order by Num desc");
    ASSERT_OK(rs);
    ASSERT_EQ(rs->fields().size(), 2);
    EXPECT_FALSE(rs->hasField(u"Visible"));
    EXPECT_EQ(rs->value(u"Visible").error().code, ErrorCode::UnknownField);
    QList<int> seen;
    for (; !rs->eof(); dbtest::next(*rs))
        seen.append(intOf(*rs, u"pos"));
    // Positions 1, 3 and 5 are visible, and ordering by Num (50, 30, 10) turns them round.
    EXPECT_EQ(seen, (QList<int>{5, 3, 1}));
}

// Enough rows that they cannot be taken for a single small fetch. The descending order makes a
// page that is skipped, repeated or misplaced visible in the numbers.
TEST_F(RecordsetTest, ManyRowsAreFetchedPageByPageInOrder) {
    addPorts(700);
    auto rs = db_->openRecordset(u"SELECT * FROM Ports ORDER BY Pos DESC");
    ASSERT_OK(rs);
    EXPECT_EQ(rs->recordCount(), 700);
    // Counts down with the rows and must end at 0 after 700 of them, so a loop that stops early is
    // noticed too.
    int expected = 700;
    for (; !rs->eof(); dbtest::next(*rs))
        ASSERT_EQ(intOf(*rs, u"Pos"), expected--);
    EXPECT_EQ(expected, 0);
    ASSERT_OK(rs->moveLast());
    EXPECT_EQ(intOf(*rs, u"Pos"), 1);
    // Backwards across a page boundary.
    ASSERT_OK(rs->moveFirst());
    // Position 256 in descending order holds Pos 700 - 256 = 444. One step back must give 445,
    // which was already read on the way forward.
    for (int i = 0; i < 256; ++i)
        ASSERT_OK(rs->moveNext());
    EXPECT_EQ(intOf(*rs, u"Pos"), 444);
    ASSERT_OK(rs->movePrevious());
    EXPECT_EQ(intOf(*rs, u"Pos"), 445);
}

TEST_F(RecordsetTest, EditUpdatesOnlyTheCurrentRow) {
    addPorts(3);
    auto rs = db_->openRecordset(u"SELECT * FROM Ports ORDER BY Pos");
    ASSERT_OK(rs);
    ASSERT_OK(rs->moveNext());
    ASSERT_OK(rs->edit());
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
    // The field is written as NUM on purpose: names match in any case here too.
    ASSERT_OK(rs->setValue(u"NUM", 77));
    EXPECT_EQ(intOf(*rs, u"Num"), 77); // pending value
    // Ends the editing mode and writes the row; the same value must be readable before and after
    // this call.
    ASSERT_OK(rs->update());
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_EQ(intOf(*rs, u"Num"), 77);

    // A second recordset reads the table anew, so this checks what was stored and not what the
    // first one remembers.
    auto again = db_->openRecordset(u"SELECT * FROM Ports ORDER BY Pos");
    ASSERT_OK(again);
    QList<int> nums;
    for (; !again->eof(); dbtest::next(*again))
        nums.append(intOf(*again, u"Num"));
    EXPECT_EQ(nums, (QList<int>{10, 77, 30}));
}

// Covers both ways of losing an edit, by moving away and by cancelUpdate. Neither 99 nor 98 may
// reach the table.
TEST_F(RecordsetTest, ChangesWithoutEditAreRefusedAndPendingChangesDropOnMove) {
    addPorts(2);
    auto rs = db_->openRecordset(u"Ports");
    ASSERT_OK(rs);
    // Without edit() or addNew() there is no pending row to write to, so both calls are refused.
    EXPECT_EQ(rs->setValue(u"Num", 1).error().code, ErrorCode::NotEditing);
    EXPECT_EQ(rs->update().error().code, ErrorCode::NotEditing);

    ASSERT_OK(rs->edit());
    ASSERT_OK(rs->setValue(u"Num", 99));
    // The move itself succeeds; it drops the pending 99 without a warning.
    ASSERT_OK(rs->moveNext());
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    ASSERT_OK(rs->edit());
    ASSERT_OK(rs->setValue(u"Num", 98));
    rs->cancelUpdate();
    // Reads the rows again and returns to the first one, so the values compared below come from
    // the table.
    ASSERT_OK(rs->requery());
    EXPECT_EQ(intOf(*rs, u"Num"), 10);
    ASSERT_OK(rs->moveNext());
    EXPECT_EQ(intOf(*rs, u"Num"), 20);
}

TEST_F(RecordsetTest, AddNewKeepsTheCurrentRecordAndJoinsTheEnd) {
    addPorts(2);
    auto rs = db_->openRecordset(u"Ports");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Adding);
    // While adding, reads refer to the new row, so Num is null although the current record has 10.
    // The fallback false makes a failed read fail the test.
    EXPECT_TRUE(rs->isNull(u"Num").valueOr(false));
    ASSERT_OK(rs->setValue(u"Pos", 3));
    ASSERT_OK(rs->update());
    EXPECT_EQ(rs->recordCount(), 3);
    // After the update the old record is current again. The new row has joined the end of the set
    // and must be reached by a move.
    EXPECT_EQ(intOf(*rs, u"Pos"), 1);
    ASSERT_OK(rs->moveLast());
    EXPECT_EQ(intOf(*rs, u"Pos"), 3);
    // At EOF, a new row leaves the recordset at EOF.
    ASSERT_OK(rs->moveNext());
    ASSERT_OK(rs->addNew());
    // No field was set, and the row is stored all the same with nulls.
    ASSERT_OK(rs->update());
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(rs->recordCount(), 4);
}

// A recordset for appending reads none of the rows there and keeps none it adds (a writer
// that runs for months): it stays empty while every row it adds is stored.
TEST_F(RecordsetTest, AppendingRecordsetAddsRowsWithoutHoldingAny) {
    addPorts(2);
    auto rs = db_->openForAppending(u"Ports");
    ASSERT_OK(rs);
    EXPECT_EQ(rs->recordCount(), 0);
    // The counts are checked after every row, so a recordset that kept what it adds would show on
    // the first pass.
    for (int pos = 3; pos <= 5; ++pos) {
        ASSERT_OK(rs->addNew());
        ASSERT_OK(rs->setValue(u"Pos", pos));
        ASSERT_OK(rs->update());
        EXPECT_EQ(rs->recordCount(), 0);
        EXPECT_TRUE(rs->eof());
        EXPECT_TRUE(rs->bof());
    }
    // There is no row to move to or edit, even though the table holds five by now. A Status used
    // as a condition is false on error.
    EXPECT_FALSE(rs->moveFirst());
    EXPECT_FALSE(rs->edit());
    // The two rows from addPorts and the three appended ones are counted through an ordinary
    // recordset.
    auto all = db_->openRecordset(u"SELECT * FROM Ports ORDER BY Pos");
    ASSERT_OK(all);
    EXPECT_EQ(all->recordCount(), 5);
    ASSERT_OK(all->moveLast());
    EXPECT_EQ(intOf(*all, u"Pos"), 5);
}

// After a deletion the recordset stands in the gap. The position is -1 and reads fail, but the gap
// keeps its place in the order: from deleted Pos 2, moveNext gives 3 and movePrevious then gives
// 1.
TEST_F(RecordsetTest, DeleteLeavesNoCurrentRecordUntilTheNextMove) {
    addPorts(4);
    auto rs = db_->openRecordset(u"SELECT * FROM Ports ORDER BY Pos");
    ASSERT_OK(rs);
    ASSERT_OK(rs->moveNext());
    ASSERT_OK(rs->deleteCurrent());
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->position(), -1);
    EXPECT_EQ(rs->value(u"Pos").error().code, ErrorCode::NoCurrentRecord);
    EXPECT_EQ(rs->deleteCurrent().error().code, ErrorCode::NoCurrentRecord);
    ASSERT_OK(rs->moveNext());
    EXPECT_EQ(intOf(*rs, u"Pos"), 3);
    ASSERT_OK(rs->movePrevious());
    EXPECT_EQ(intOf(*rs, u"Pos"), 1);

    // The usual clean-up loop empties the table.
    ASSERT_OK(rs->moveFirst());
    // Relies on moveNext reaching the row after the gap without skipping one, and on its success
    // after the last row is deleted, where it leads to EOF and ends the loop.
    while (!rs->eof()) {
        ASSERT_OK(rs->deleteCurrent());
        ASSERT_OK(rs->moveNext());
    }
    EXPECT_EQ(rs->recordCount(), 0);
    auto again = db_->openRecordset(u"Ports");
    ASSERT_OK(again);
    EXPECT_EQ(again->recordCount(), 0);
}

// The rows stand in descending order, 5 to 1, with Num ten times Pos. "First" means first in this
// order and not in the table.
TEST_F(RecordsetTest, FindFirstByPosition) {
    addPorts(5);
    auto rs = db_->openRecordset(u"SELECT * FROM Ports ORDER BY Pos DESC");
    ASSERT_OK(rs);
    struct Case {
        const char16_t* criterion;
        bool found;
        int num; // Num of the current row afterwards
    };
    // The cases run on one recordset, so each starts where the last one stopped. A miss keeps the
    // row: Pos = 9 leaves Num at 30. The search begins at the top again each time: after Pos = 1,
    // the last row, Pos >= 2 still finds the row with Num 50. Of 20 and 40 the latter comes first.
    for (const Case& c : {Case{u"Pos = 3", true, 30}, Case{u"Pos = 9", false, 30},
                          Case{u"pos = 1", true, 10}, Case{u"Pos = -1", false, 10},
                          Case{u"Pos >= 2", true, 50}, Case{u"Num = 20 Or Num = 40", true, 40}}) {
        auto found = rs->findFirst(c.criterion);
        ASSERT_OK(found);
        EXPECT_EQ(*found, c.found) << QString::fromUtf16(c.criterion).toStdString();
        EXPECT_EQ(rs->noMatch(), !c.found);
        EXPECT_EQ(intOf(*rs, u"Num"), c.num) << QString::fromUtf16(c.criterion).toStdString();
    }
    // A criterion that cannot be translated is an error, which is different from a successful
    // search without a match.
    auto bad = rs->findFirst(u"Pos = 1; DELETE FROM Ports");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, ErrorCode::QuerySyntax);
    EXPECT_EQ(rs->findFirst(u"Nope = 1").error().code, ErrorCode::UnknownField);

    // Found rows can be edited, as the merge of reference tables does.
    ASSERT_TRUE(*rs->findFirst(u"Pos = 2"));
    ASSERT_OK(rs->edit());
    ASSERT_OK(rs->setValue(u"Num", 222));
    ASSERT_OK(rs->update());
    // The search must find the value just stored, so it may not rely on what was read before the
    // edit.
    ASSERT_TRUE(*rs->findFirst(u"Num = 222"));
    EXPECT_EQ(intOf(*rs, u"Pos"), 2);
}

TEST_F(RecordsetTest, NullsAreStoredAndDetected) {
    auto rs = db_->openRecordset(u"References");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setValue(u"Pos", 1));
    ASSERT_OK(rs->setValue(u"Description", QStringLiteral("x")));
    // Replaces the text set just before, which shows that a pending value can be taken back to
    // null.
    ASSERT_OK(rs->setValue(u"Description", QVariant()));
    ASSERT_OK(rs->update());
    ASSERT_OK(rs->requery());
    // Apart from Description, these fields were not set at all. They cover several field types,
    // and an unset Visible must read as null, not as false.
    for (const char16_t* field : {u"Description", u"Visible", u"Value1", u"FontSize", u"Text"}) {
        auto isNull = rs->isNull(field);
        ASSERT_OK(isNull);
        EXPECT_TRUE(*isNull) << QString::fromUtf16(field).toStdString();
        // The fallback is a non-null value, so a read that fails cannot pass for a null.
        EXPECT_TRUE(rs->value(field).valueOr(QVariant(1)).isNull());
    }
    EXPECT_FALSE(rs->isNull(u"Pos").valueOr(true));
    EXPECT_EQ(rs->isNull(u"Missing").error().code, ErrorCode::UnknownField);
}

// SQLite by itself folds the case of ASCII letters only, so Cyrillic names depend on the matching
// done by the library.
TEST_F(RecordsetTest, FieldNamesMatchWithoutRegardToCaseCyrillicIncluded) {
    ASSERT_OK(db_->createTable(
        {"Журнал", {FieldDef::text("Событие", 50, true), FieldDef::integer("Ссылка")}}));
    auto rs = db_->openRecordset(u"журнал");
    ASSERT_OK(rs);
    // The table was opened in lower case, yet the name comes back as it was declared.
    EXPECT_EQ(rs->tableName(), "Журнал");
    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setValue(u"СОБЫТИЕ", QStringLiteral("Пуск")));
    ASSERT_OK(rs->setValue(u"ссылка", 4));
    ASSERT_OK(rs->update());
    ASSERT_OK(rs->requery());
    EXPECT_EQ(rs->value(u"событие").valueOr({}).toString(), "Пуск");
    EXPECT_EQ(intOf(*rs, u"ССЫЛКА"), 4);
    EXPECT_TRUE(rs->hasField(u"сОбЫтИе"));
}

// All the refusals happen on one pending row. A refused value must not end the adding, since valid
// values and an update follow at the end.
TEST_F(RecordsetTest, ValuesOutsideTheFieldAreRefusedWithTheFieldNamed) {
    auto rs = db_->openRecordset(u"Objects");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    struct Case {
        const char16_t* field;
        QVariant value;
        ErrorCode code;
    };
    // The limits are approached closely where it matters: 32768 and -32769 lie one step outside a
    // 16-bit integer, 2^31 one above the largest 32-bit one, and nine characters one above what
    // Command takes. Texts are not parsed into numbers or truth values, and numbers are not turned
    // into text.
    const QList<Case> cases = {
        {u"Settings", QString(25, QChar(0x0416)), ErrorCode::TextTooLong}, // 25 × "Ж"
        {u"Command", QStringLiteral("123456789"), ErrorCode::TextTooLong},
        {u"Num", 32768, ErrorCode::OutOfRange},
        {u"Num", -32769, ErrorCode::OutOfRange},
        {u"Num", 40000.0, ErrorCode::OutOfRange},
        {u"Interval", qint64(1) << 31, ErrorCode::OutOfRange},
        {u"Interval", std::numeric_limits<double>::quiet_NaN(), ErrorCode::OutOfRange},
        {u"Num", QStringLiteral("12"), ErrorCode::TypeMismatch},
        {u"Typ", 12, ErrorCode::TypeMismatch},
        {u"Visible", QStringLiteral("yes"), ErrorCode::TypeMismatch},
        {u"Comment", QDate(2024, 1, 1), ErrorCode::TypeMismatch},
        {u"Addr", QDate(2024, 1, 1), ErrorCode::TypeMismatch},
    };
    for (const Case& c : cases) {
        Status st = rs->setValue(c.field, c.value);
        ASSERT_FALSE(st.ok()) << QString::fromUtf16(c.field).toStdString();
        EXPECT_EQ(st.error().code, c.code) << st.error().message.toStdString();
        // The message must name the field, as a row has many and the code alone would not tell
        // which one was wrong.
        EXPECT_TRUE(st.error().message.contains(QString::fromUtf16(c.field)))
            << st.error().message.toStdString();
    }
    // Exactly the size fits: 24 Cyrillic characters (48 bytes of UTF-8), and a
    // character outside the basic plane counts once.
    EXPECT_OK(rs->setValue(u"Settings", QString(24, QChar(0x0416))));
    // Seven digits and one character outside the basic plane make eight characters, although
    // QString stores them in nine units. Counting units would refuse this text.
    EXPECT_OK(
        rs->setValue(u"Command", QStringLiteral("1234567") + QString::fromUcs4(U"\U0001F600")));
    ASSERT_OK(rs->update());
}

// Keeps isIntegerKind and isFloatingKind in step with setValue. If one of them learns a new type
// and the other does not, the comparison in the loop fails.
TEST_F(RecordsetTest, NumberKindsAreExactlyTheOnesALongFieldTakes) {
    auto rs = db_->openRecordset(u"Objects");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    // Every number is 7, so no range check can interfere and the type alone decides. The text, the
    // bytes and the date are there as kinds that must be refused.
    const QList<QVariant> values = {
        QVariant(7),
        QVariant(7u),
        QVariant(qint64(7)),
        QVariant(quint64(7)),
        QVariant::fromValue<short>(7),
        QVariant::fromValue<ushort>(7),
        QVariant::fromValue<long>(7),
        QVariant::fromValue<ulong>(7),
        QVariant::fromValue<signed char>(7),
        QVariant::fromValue<uchar>(7),
        QVariant::fromValue<char>(7),
        QVariant(7.0),
        QVariant(7.0f),
        QVariant(QStringLiteral("7")),
        QVariant(QByteArray("7")),
        QVariant(QDate(2024, 1, 1)),
    };
    for (const QVariant& value : values) {
        const int kind = value.typeId();
        const bool number = isIntegerKind(kind) || isFloatingKind(kind);
        Status st = rs->setValue(u"Interval", value);
        // Compares the two answers instead of expecting success, so the accepted and the refused
        // kinds share one check.
        EXPECT_EQ(st.ok(), number) << value.typeName();
        if (!st.ok()) {
            EXPECT_EQ(st.error().code, ErrorCode::TypeMismatch) << value.typeName();
        }
    }
    // A Long field takes bool as 0/1 too, yet bool is no number kind.
    EXPECT_FALSE(isIntegerKind(QMetaType::Bool));
    EXPECT_FALSE(isFloatingKind(QMetaType::Bool));
    EXPECT_FALSE(isIntegerKind(QMetaType::Double));
    EXPECT_FALSE(isFloatingKind(QMetaType::Int));
}

// Conversion happens in setValue according to the type of the field: ties round to the even
// neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
TEST_F(RecordsetTest, SinglesDoublesAndRoundingFollowTheFieldType) {
    auto rs = db_->openRecordset(u"References");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setValue(u"FontSize", 0.1));
    ASSERT_OK(rs->setValue(u"Value1", 0.1));
    ASSERT_OK(rs->setValue(u"Num", 2.5));    // half to even
    ASSERT_OK(rs->setValue(u"Frame", 3.5));  // half to even
    ASSERT_OK(rs->setValue(u"Visible", -1)); // any non-zero number is true
    ASSERT_OK(rs->setValue(u"MinVisible", false));
    EXPECT_EQ(rs->setValue(u"Value2", std::numeric_limits<double>::infinity()).error().code,
              ErrorCode::OutOfRange);
    // 1e39 fits a double but is above the largest single, about 3.4e38. The same number would not
    // be out of range for Value1.
    EXPECT_EQ(rs->setValue(u"FontSize", 1e39).error().code, ErrorCode::OutOfRange);
    ASSERT_OK(rs->update());
    ASSERT_OK(rs->requery());
    const QVariant single = rs->value(u"FontSize").valueOr({});
    // The type is checked along with the value: 0.1 as a single is a different number from 0.1 as
    // a double, so each is compared with a constant of its own type.
    EXPECT_EQ(single.metaType().id(), QMetaType::Float);
    EXPECT_EQ(single.toFloat(), 0.1f);
    const QVariant dbl = rs->value(u"Value1").valueOr({});
    EXPECT_EQ(dbl.metaType().id(), QMetaType::Double);
    EXPECT_EQ(dbl.toDouble(), 0.1);
    EXPECT_EQ(rs->value(u"Num").valueOr({}), QVariant(2));
    EXPECT_EQ(rs->value(u"Frame").valueOr({}), QVariant(4));
    EXPECT_EQ(rs->value(u"Visible").valueOr({}), QVariant(true));
    EXPECT_EQ(rs->value(u"MinVisible").valueOr({}), QVariant(false));
    // The -1 written to Visible must be stored as 1; otherwise a query for Visible = True, which
    // binds 1, would miss the row.
    EXPECT_EQ(
        stored("SELECT typeof(Visible), Visible, typeof(Value1), typeof(Num) FROM \"References\""),
        (QStringList{"integer", "1", "real", "integer"}));
}

// Event allows a zero-length text and Description does not; the difference comes from their
// definitions in the table.
TEST_F(RecordsetTest, ZeroLengthTextsFollowTheFieldRule) {
    ASSERT_OK(db_->createTable(dbtest::protocolTables().first()));
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    // A default QString is a text without characters here, not a null, as the check after the
    // requery confirms.
    EXPECT_OK(rs->setValue(u"Event", QString()));
    Status st = rs->setValue(u"Description", QStringLiteral(""));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, ErrorCode::ZeroLength);
    EXPECT_TRUE(st.error().message.contains("Description"));
    ASSERT_OK(rs->update());
    ASSERT_OK(rs->requery());
    const QVariant event = rs->value(u"Event").valueOr({});
    EXPECT_FALSE(event.isNull());
    EXPECT_EQ(event.toString(), "");
    // The refused text left the field unset, so it is stored as null.
    EXPECT_TRUE(rs->isNull(u"Description").valueOr(false));
}

TEST_F(RecordsetTest, PictureBytesRoundTripExactlyAsBlob) {
    QByteArray picture("BM");
    // Runs through all byte values 16 times, zeros included. Any step that treats the data as a C
    // string would cut it at the first zero; with the prefix and the closing zero the size is 4099
    // bytes.
    for (int i = 0; i < 4096; ++i)
        picture.append(static_cast<char>(i % 256));
    picture.append('\0');
    auto rs = db_->openRecordset(u"Frames");
    ASSERT_OK(rs);
    // Three rows for three states: no picture, a full one, and an empty one. Null and empty must
    // stay apart after reading.
    for (int zone = 0; zone <= 2; ++zone) {
        ASSERT_OK(rs->addNew());
        ASSERT_OK(rs->setValue(u"Pos", zone));
        if (zone == 1)
            ASSERT_OK(rs->setValue(u"Picture", picture));
        if (zone == 2)
            ASSERT_OK(rs->setValue(u"Picture", QByteArray()));
        ASSERT_OK(rs->setValue(u"FileName", QStringLiteral("C:\\Фон\\цех.bmp")));
        ASSERT_OK(rs->update());
    }
    auto back = db_->openRecordset(u"SELECT * FROM Frames ORDER BY Pos");
    ASSERT_OK(back);
    EXPECT_TRUE(back->isNull(u"Picture").valueOr(false));
    ASSERT_OK(back->moveNext());
    const QVariant bytes = back->value(u"Picture").valueOr({});
    EXPECT_EQ(bytes.metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(bytes.toByteArray(), picture);
    ASSERT_OK(back->moveNext());
    const QVariant empty = back->value(u"Picture").valueOr({});
    // An empty byte array comes back as a value of length 0, not as null.
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.toByteArray().isEmpty());
    EXPECT_EQ(back->value(u"FileName").valueOr({}).toString(), "C:\\Фон\\цех.bmp");
    // For a blob SQLite counts bytes, so the length must equal the size of the array with its
    // zeros.
    EXPECT_EQ(stored("SELECT typeof(Picture), length(Picture) FROM Frames WHERE Pos = 1"),
              (QStringList{"blob", QString::number(picture.size())}));
}

// The text mixes Cyrillic, a number sign, a dash and quotation marks, which a single-byte code
// page might lose.
TEST_F(RecordsetTest, CyrillicTextRoundTripsAsUtf8) {
    const QString text = QStringLiteral("Сохранение значения (ёЁ №5) — «Температура»");
    auto rs = db_->openRecordset(u"Texts");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setValue(u"Text", text));
    ASSERT_OK(rs->setValue(u"FontName", QStringLiteral("Шрифт")));
    ASSERT_OK(rs->update());
    ASSERT_OK(rs->requery());
    EXPECT_EQ(rs->value(u"Text").valueOr({}).toString(), text);
    // The character count of SQLite equals text.size() because every character here takes one
    // UTF-16 unit. The hex dump compares the stored bytes themselves; SQLite writes it in
    // capitals, hence toUpper().
    EXPECT_EQ(
        stored("SELECT typeof(Text), length(Text), hex(FontName) FROM Texts"),
        (QStringList{"text", QString::number(text.size()),
                     QString::fromLatin1(QStringLiteral("Шрифт").toUtf8().toHex().toUpper())}));
}

TEST_F(RecordsetTest, DatesAndTimesAreStoredAsIsoTexts) {
    ASSERT_OK(db_->createTable(dbtest::protocolTables().first()));
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setValue(u"EventDate", QDate(2024, 12, 14)));
    ASSERT_OK(rs->setValue(u"EventTime", QTime(9, 5, 7, 900))); // milliseconds dropped
    ASSERT_OK(rs->update());
    ASSERT_OK(rs->addNew());
    // A QDateTime is accepted for both fields. At midnight the time part is dropped, and the value
    // reads back as a plain QDate below.
    ASSERT_OK(rs->setValue(u"EventDate", QDateTime(QDate(2024, 12, 15), QTime(0, 0))));
    ASSERT_OK(rs->setValue(u"EventTime", QDateTime(QDate(2024, 12, 15), QTime(23, 59, 59))));
    ASSERT_OK(rs->update());
    ASSERT_OK(rs->addNew());
    // The year 50, an invalid date and a date given as text are all refused. The last is a type
    // mismatch even though it is written in the very form used for storage.
    EXPECT_EQ(rs->setValue(u"EventDate", QDate(50, 1, 1)).error().code, ErrorCode::OutOfRange);
    EXPECT_EQ(rs->setValue(u"EventDate", QDate()).error().code, ErrorCode::OutOfRange);
    EXPECT_EQ(rs->setValue(u"EventDate", QStringLiteral("2024-12-14")).error().code,
              ErrorCode::TypeMismatch);
    // Drops the third row, which was begun only to try out the refused values.
    rs->cancelUpdate();

    EXPECT_EQ(stored("SELECT EventDate, EventTime FROM Protocol ORDER BY rowid"),
              (QStringList{"2024-12-14", "09:05:07"}));
    ASSERT_OK(rs->requery());
    EXPECT_EQ(rs->value(u"EventDate").valueOr({}), QVariant(QDate(2024, 12, 14)));
    EXPECT_EQ(rs->value(u"EventTime").valueOr({}), QVariant(QTime(9, 5, 7)));
    ASSERT_OK(rs->moveNext());
    EXPECT_EQ(rs->value(u"EventDate").valueOr({}), QVariant(QDate(2024, 12, 15)));
    // Here the date part was given with the time, so it is kept and the value reads back as a
    // QDateTime. The first row, set from a QTime, gives a QTime.
    EXPECT_EQ(rs->value(u"EventTime").valueOr({}),
              QVariant(QDateTime(QDate(2024, 12, 15), QTime(23, 59, 59))));
}

// An open recordset keeps its list of rows but cannot stop others from deleting them. The loss
// shows when the row is read, not when it is moved to.
TEST_F(RecordsetTest, RowDeletedByAnotherConnectionReadsAsAnError) {
    addPorts(3);
    auto rs = db_->openRecordset(u"SELECT * FROM Ports ORDER BY Pos");
    ASSERT_OK(rs);
    // A second connection to the same file, so rs gets no notice of the deletion.
    auto other = Database::open(pathOf("r.ksv"));
    ASSERT_OK(other);
    ASSERT_OK(other->execute(u"DELETE FROM \"Ports\" WHERE \"Pos\" = ?1", {2}));
    // The move succeeds because the row is still in the list of rs; the read that follows reports
    // the missing record.
    ASSERT_OK(rs->moveNext());
    auto gone = rs->value(u"Pos");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, ErrorCode::NoCurrentRecord);
    ASSERT_OK(rs->moveNext());
    EXPECT_EQ(intOf(*rs, u"Pos"), 3);
    // Builds the list anew, and only now does the count fall from 3 to 2.
    ASSERT_OK(rs->requery());
    EXPECT_EQ(rs->recordCount(), 2);
}

} // namespace
