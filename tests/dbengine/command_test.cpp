// A statement prepared once and run many times, and rows counted and summed up by the engine.

#include "fixtures.h"

#include <QByteArray>

namespace {

using dbengine::Database;
using dbengine::ErrorCode;
using dbtest::TempDirTest;

class CommandTest : public TempDirTest {
protected:
    void SetUp() override {
        auto made = createWith("p.ksl", dbtest::protocolTables());
        ASSERT_OK(made);
        db.emplace(std::move(made).value());
    }
    // The stored rows as "kind:value|..." per row, read with SQLite's own API.
    QStringList stored() {
        db->close();
        QStringList rows;
        for (const QStringList& row : dbtest::rawRows(
                 pathOf("p.ksl"),
                 "SELECT typeof(Event) || ':' || quote(Event), typeof(Reference) || ':' || "
                 "quote(Reference), typeof(EventValue) || ':' || quote(EventValue) "
                 "FROM Protocol ORDER BY rowid"))
            rows.append(row.join(QLatin1Char('|')));
        return rows;
    }

    std::optional<Database> db;
};

// Each run stores what was bound for it, texts byte for byte (an empty one is a text, not
// NULL), and the bindings do not carry over into the next run.
TEST_F(CommandTest, RunsStoreWhatWasBoundEachTime) {
    auto insert =
        db->prepareCommand(u"INSERT INTO Protocol (Event, Reference, EventValue) VALUES (?, ?, ?)");
    ASSERT_OK(insert);
    const QByteArray event = QStringLiteral("Сохранение значения").toUtf8();
    insert->bindText(1, event);
    insert->bindInteger(2, 32767);
    insert->bindReal(3, 21.5);
    auto changed = insert->run();
    ASSERT_OK(changed);
    EXPECT_EQ(*changed, 1);
    insert->bindText(1, QByteArrayView());
    ASSERT_OK(insert->run());
    insert->bindNull(1);
    insert->bindReal(3, -0.25);
    ASSERT_OK(insert->run());
    EXPECT_EQ(stored(),
              (QStringList{"text:'Сохранение значения'|integer:32767|real:21.5",
                           "text:''|null:NULL|null:NULL", "null:NULL|null:NULL|real:-0.25"}));
}

// Outside a transaction each run is one of its own; inside one, its rows go with it.
TEST_F(CommandTest, RunsBelongToTheActiveTransaction) {
    auto insert = db->prepareCommand(u"INSERT INTO Protocol (Reference) VALUES (?)");
    ASSERT_OK(insert);
    insert->bindInteger(1, 1);
    ASSERT_OK(insert->run());
    {
        auto tx = db->transaction();
        ASSERT_OK(tx);
        insert->bindInteger(1, 2);
        ASSERT_OK(insert->run());
        // Rolled back when it ends without commit.
    }
    EXPECT_EQ(*db->rowCount(u"Protocol"), 1);
}

TEST_F(CommandTest, FailuresAreReportedByTheRun) {
    auto insert = db->prepareCommand(u"INSERT INTO Protocol (Reference) VALUES (?)");
    ASSERT_OK(insert);
    // A parameter the statement does not have: the next run says so and stores nothing.
    insert->bindInteger(2, 5);
    EXPECT_FALSE(insert->run().ok());
    insert->bindInteger(1, 5);
    ASSERT_OK(insert->run());
    EXPECT_EQ(*db->rowCount(u"Protocol"), 1);

    EXPECT_EQ(db->prepareCommand(u"INSERT INTO Nowhere VALUES (?)").error().code,
              ErrorCode::Engine);
    EXPECT_EQ(db->prepareCommand(u"DELETE FROM Protocol; DELETE FROM [References]").error().code,
              ErrorCode::QuerySyntax);

    db->close();
    insert->bindInteger(1, 6);
    EXPECT_EQ(insert->run().error().code, ErrorCode::Closed);
}

// A SELECT text of the dialect is counted and summed up with its condition; its order does
// not matter.
TEST_F(CommandTest, RowsOfASelectionCountedAndSummedUp) {
    auto insert = db->prepareCommand(u"INSERT INTO Protocol (Event, Reference) VALUES (?, ?)");
    ASSERT_OK(insert);
    for (int i = 0; i < 5; ++i) {
        const QByteArray event =
            (i % 2 == 0 ? QStringLiteral("Запуск процесса") : QStringLiteral("Сохранение значения"))
                .toUtf8();
        insert->bindText(1, event);
        insert->bindInteger(2, i);
        ASSERT_OK(insert->run());
    }
    EXPECT_EQ(*db->rowCount(u"Protocol"), 5);
    EXPECT_EQ(*db->rowCount(u"SELECT * FROM Protocol ORDER BY EventDate"), 5);
    EXPECT_EQ(*db->rowCount(u"Select * From Protocol Where Event = 'запуск процесса' And "
                            u"Reference > 0 Order By Reference Desc"),
              2);
    EXPECT_EQ(db->rowCount(u"SELECT * FROM Protocol WHERE Nothing = 1").error().code,
              ErrorCode::UnknownField);

    // The different (Event, Reference) pairs of the rows with a reference above 1.
    auto pairs = db->distinctValues(u"Select * From Protocol Where Reference > 1 Order By Event",
                                    {"event", "Reference"});
    ASSERT_OK(pairs);
    QStringList seen;
    for (const QVariantList& pair : *pairs)
        seen.append(pair[0].toString() + "/" + QString::number(pair[1].toLongLong()));
    seen.sort();
    EXPECT_EQ(seen,
              (QStringList{"Запуск процесса/2", "Запуск процесса/4", "Сохранение значения/3"}));
    EXPECT_EQ(db->distinctValues(u"Protocol", {"Event", "Nothing"}).error().code,
              ErrorCode::UnknownField);
}

} // namespace
