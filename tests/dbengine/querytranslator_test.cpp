// The query dialect: every SELECT text the programs issue, rejected texts, Like.

#include "fixtures.h"

#include <QDate>
#include <QTime>

using namespace dbengine;
using dbtest::TempDirTest;

namespace {

// Joins the two fixture schemas into the one table list that translateQuery checks names against.
// Queries on References in these tests therefore see the protocol layout of that table, not the
// project one.
QList<TableDef> allTables() {
    QList<TableDef> tables = dbtest::protocolTables(); // Protocol, References
    for (const TableDef& t : dbtest::projectTables()) {
        // Both schemas bring a table of this name. The project copy is skipped so that a name
        // lookup has one candidate.
        if (t.name != QLatin1String("References"))
            tables.append(t);
    }
    return tables;
}

// The time window runs from 14 February 10:00 to 15 February 12:00. Date and time are separate
// fields, so it takes three branches: whole days strictly between the ends (none here, the dates
// being adjacent), the first day from its start time, and the last day up to its end time. The
// translation test and the row test share this text.
const QString kFullSelection = QStringLiteral(
    "Select * From Protocol Where ((Event Like 'Сохранение знач*' and (Reference = 1 or "
    "Reference = 3)) or (Event = 'Запуск процесса' or Event = 'Завершение процесса')) and "
    "((EventDate > #02/14/2009# and EventDate < #02/15/2009#) or (EventDate = #02/14/2009# and "
    "EventTime >= #10:00:00#) or (EventDate = #02/15/2009# and EventTime <= #12:00:00#)) Order by "
    "EventDate, EventTime");

// The params list is in placeholder order: its first entry belongs to ?1, the second to ?2.
// Literals of the input are expected there and not inside sql.
struct Accepted {
    QString input;
    QString sql;
    QVariantList params;
};

// Compares the whole SQL text, so quoting, keyword case, kept parentheses and placeholder numbers
// are all part of what is checked. A harmless change of spacing in the translator fails here too.
TEST(QueryTranslator, TranslatesTheTextsThePrograms_Issue) {
    // Date and time columns sort without a collation. A text column in ORDER BY gets one, as the
    // case ordering by EventValue and Event shows.
    const QString order = QStringLiteral(" ORDER BY \"EventDate\", \"EventTime\"");
    // Expected after an equality with a text literal and after a text sort column. In SQLite an
    // explicit COLLATE on either operand decides how the comparison is done. Like takes no suffix,
    // because it becomes a call of talisk_like.
    const QString nocase = QStringLiteral(" COLLATE talisk_nocase");
    // Literals are normalised on the way into params. #2/1/2009 9:05# is read month first and
    // becomes 2009-02-01 09:05:00; the zero padding matters because such texts are compared as
    // strings and must sort in time order. 'It''s' becomes It's, while inside double quotes the
    // pair '' stays as it is and "" becomes one quote. 07 gives the integer 7, 1e3 the floating
    // value 1000, and True gives 1. One closing semicolon is accepted and dropped, and so is the
    // redundant asc.
    const QList<Accepted> cases = {
        // Reading a project file.
        {"SELECT * FROM Ports ORDER BY Pos", "SELECT * FROM \"Ports\" ORDER BY \"Pos\"", {}},
        {"SELECT * FROM Objects ORDER BY Pos", "SELECT * FROM \"Objects\" ORDER BY \"Pos\"", {}},
        {"SELECT * FROM Texts ORDER BY Pos", "SELECT * FROM \"Texts\" ORDER BY \"Pos\"", {}},
        {"SELECT * FROM References ORDER BY Pos",
         "SELECT * FROM \"References\" ORDER BY \"Pos\"",
         {}},
        {"SELECT * FROM Frames ORDER BY Pos", "SELECT * FROM \"Frames\" ORDER BY \"Pos\"", {}},
        // The report viewer's loads and selections.
        {"Select * From Protocol Order by EventDate, EventTime",
         "SELECT * FROM \"Protocol\"" + order,
         {}},
        {"Select * From Protocol Where Event = 'Запуск процесса' Order by EventDate, EventTime",
         "SELECT * FROM \"Protocol\" WHERE \"Event\" = ?1" + nocase + order,
         {QStringLiteral("Запуск процесса")}},
        {"Select * From Protocol Where Event Like 'Сохранение знач*' and (Reference = 2 or "
         "Reference = 5) Order by EventDate, EventTime",
         "SELECT * FROM \"Protocol\" WHERE talisk_like(?1, \"Event\") AND (\"Reference\" = ?2 OR "
         "\"Reference\" = ?3)" +
             order,
         {QStringLiteral("Сохранение знач*"), qint64(2), qint64(5)}},
        {kFullSelection,
         "SELECT * FROM \"Protocol\" WHERE ((talisk_like(?1, \"Event\") AND (\"Reference\" = ?2 OR "
         "\"Reference\" = ?3)) OR (\"Event\" = ?4" +
             nocase + " OR \"Event\" = ?5" + nocase +
             ")) AND ((\"EventDate\" > ?6 AND \"EventDate\" < ?7) OR (\"EventDate\" = ?8 AND "
             "\"EventTime\" >= ?9) OR (\"EventDate\" = ?10 AND \"EventTime\" <= ?11))" +
             order,
         {QStringLiteral("Сохранение знач*"), qint64(1), qint64(3),
          QStringLiteral("Запуск процесса"), QStringLiteral("Завершение процесса"),
          QStringLiteral("2009-02-14"), QStringLiteral("2009-02-15"), QStringLiteral("2009-02-14"),
          QStringLiteral("10:00:00"), QStringLiteral("2009-02-15"), QStringLiteral("12:00:00")}},
        {"Select * From Protocol Where (Event = 'Закрытие окна сообщений') and (EventDate = "
         "#02/01/2009# and EventTime >= #10:00# and EventTime <= #12:00:00#) Order by EventDate, "
         "EventTime",
         "SELECT * FROM \"Protocol\" WHERE (\"Event\" = ?1" + nocase +
             ") AND (\"EventDate\" = ?2 AND \"EventTime\" >= ?3 AND \"EventTime\" <= ?4)" + order,
         {QStringLiteral("Закрытие окна сообщений"), QStringLiteral("2009-02-01"),
          QStringLiteral("10:00:00"), QStringLiteral("12:00:00")}},
        // The rest of the grammar.
        {"select Event, EventValue from Protocol where EventValue >= -1.5 and Description is not "
         "null order by EventValue desc, Event asc;",
         "SELECT \"Event\", \"EventValue\" FROM \"Protocol\" WHERE \"EventValue\" >= ?1 AND "
         "\"Description\" IS NOT NULL ORDER BY \"EventValue\" DESC, \"Event\"" +
             nocase,
         {-1.5}},
        {"SELECT * FROM [References] WHERE [Pos] <> 3 AND Visible = True",
         "SELECT * FROM \"References\" WHERE \"Pos\" <> ?1 AND \"Visible\" = ?2",
         {qint64(3), qint64(1)}},
        {"SELECT * FROM Protocol WHERE NOT (Frame = 1) OR Device Is Null",
         "SELECT * FROM \"Protocol\" WHERE NOT (\"Frame\" = ?1) OR \"Device\" IS NULL",
         {qint64(1)}},
        {"SELECT * FROM Protocol WHERE Event Not Like \"It''s \"\"[!a-c]#?\"",
         "SELECT * FROM \"Protocol\" WHERE NOT talisk_like(?1, \"Event\")",
         {QStringLiteral("It''s \"[!a-c]#?")}},
        {"SELECT * FROM Protocol WHERE Event = 'It''s' AND EventDate <= #2/1/2009 9:05#",
         "SELECT * FROM \"Protocol\" WHERE \"Event\" = ?1" + nocase + " AND \"EventDate\" <= ?2",
         {QStringLiteral("It's"), QStringLiteral("2009-02-01 09:05:00")}},
        {"SELECT * FROM Protocol WHERE EventValue < 1e3 AND Reference = 07",
         "SELECT * FROM \"Protocol\" WHERE \"EventValue\" < ?1 AND \"Reference\" = ?2",
         {1000.0, qint64(7)}},
    };
    const QList<TableDef> tables = allTables();
    // One loop serves the whole list, so each failure message carries the input text to tell the
    // cases apart.
    for (const Accepted& c : cases) {
        auto q = translateQuery(c.input, tables);
        // ASSERT and not EXPECT, since the lines below read the value of q. Google Test evaluates
        // the streamed part on failure only, so error() is not touched for an accepted text. The
        // first refused text ends the test.
        ASSERT_TRUE(q.ok()) << c.input.toStdString() << "\n" << q.error().message.toStdString();
        EXPECT_EQ(q->sql(), c.sql) << c.input.toStdString();
        EXPECT_EQ(q->params, c.params) << c.input.toStdString();
    }
}

// The code must match exactly, while named need only occur somewhere in the message. Where the
// input stops too early there is no text to quote, and the message is expected to say "конец
// текста".
struct Rejected {
    QString input;
    ErrorCode code;
    QString named; // the offending text the message must quote
};

TEST(QueryTranslator, RejectsEverythingOutsideTheDialectNamingTheOffendingText) {
    // Complete up to WHERE, so the rows that use it differ in the condition alone and a refusal
    // can be put down to that condition.
    const QString base = QStringLiteral("SELECT * FROM Protocol WHERE ");
    // The expected codes also fix the order of the checks. "SELECT name FROM sqlite_master" must
    // report the unknown table although name is no known field either. A malformed literal is a
    // syntax error (#13/01/2009# has no month 13), while a well-formed literal of the wrong kind
    // is a type mismatch (#10:00# against EventValue). Repeated columns are found without regard
    // to case. The last two rows nest 200 parentheses and 300 NOTs to pass the depth limit of a
    // whole query.
    const QList<Rejected> cases = {
        {"SELECT * FROM Protocol; DROP TABLE Protocol", ErrorCode::QuerySyntax, "DROP"},
        {"DELETE FROM Protocol", ErrorCode::QuerySyntax, "DELETE"},
        {"SELECT * FROM Protocol UNION SELECT * FROM Ports", ErrorCode::QuerySyntax, "UNION"},
        {"SELECT * FROM Nowhere", ErrorCode::UnknownTable, "Nowhere"},
        {"SELECT name FROM sqlite_master", ErrorCode::UnknownTable, "sqlite_master"},
        {"SELECT * FROM talisk_fields", ErrorCode::UnknownTable, "talisk_fields"},
        {"SELECT Bogus FROM Protocol", ErrorCode::UnknownField, "Bogus"},
        {"SELECT Event, event FROM Protocol", ErrorCode::QuerySyntax, "event"},
        {"SELECT * FROM Protocol ORDER BY", ErrorCode::QuerySyntax, "конец текста"},
        {"SELECT * FROM Protocol ORDER BY Rowid", ErrorCode::UnknownField, "Rowid"},
        {"SELECT * Protocol", ErrorCode::QuerySyntax, "Protocol"},
        {"SELECT", ErrorCode::QuerySyntax, "конец текста"},
        {"", ErrorCode::QuerySyntax, "конец текста"},
        {base + "Bogus = 1", ErrorCode::UnknownField, "Bogus"},
        {base + "Event = 1", ErrorCode::TypeMismatch, "1"},
        {base + "Reference = 'x'", ErrorCode::TypeMismatch, "'x'"},
        {base + "Reference = True", ErrorCode::TypeMismatch, "True"},
        {base + "EventDate = '02/14/2009'", ErrorCode::TypeMismatch, "'02/14/2009'"},
        {base + "EventValue = #10:00#", ErrorCode::TypeMismatch, "#10:00#"},
        {base + "EventDate = #13/01/2009#", ErrorCode::QuerySyntax, "#13/01/2009#"},
        {base + "EventDate = #02/30/2009#", ErrorCode::QuerySyntax, "#02/30/2009#"},
        {base + "EventTime = #25:00#", ErrorCode::QuerySyntax, "#25:00#"},
        {base + "EventTime = #10:60#", ErrorCode::QuerySyntax, "#10:60#"},
        {base + "EventTime = #10:00 PM#", ErrorCode::QuerySyntax, "#10:00 PM#"},
        {base + "EventDate = #2009-02-14#", ErrorCode::QuerySyntax, "#2009-02-14#"},
        {base + "EventDate = #02/14/2009", ErrorCode::QuerySyntax, "#02/14/2009"},
        {base + "Event = 'abc", ErrorCode::QuerySyntax, "'abc"},
        {base + "Event Like 'x[a'", ErrorCode::QuerySyntax, "'x[a'"},
        {base + "Event Like Event", ErrorCode::QuerySyntax, "Event"},
        {base + "Reference Like '1*'", ErrorCode::TypeMismatch, "Reference"},
        {base + "Event = 'a' -- comment", ErrorCode::QuerySyntax, "-"},
        {base + "Event = 'a' /* x */", ErrorCode::QuerySyntax, "/*"},
        {base + "Reference = 1 OR 1=1", ErrorCode::QuerySyntax, "1"},
        {base + "Reference = Null", ErrorCode::QuerySyntax, "IS NULL"},
        {base + "(Reference = 1", ErrorCode::QuerySyntax, "конец текста"},
        {base + "Reference = 1)", ErrorCode::QuerySyntax, ")"},
        {base + "Reference == 1", ErrorCode::QuerySyntax, "="},
        {base + "Reference != 1", ErrorCode::QuerySyntax, "!="},
        {base + "Event = 'a' || 'b'", ErrorCode::QuerySyntax, "||"},
        {base + "Reference = 0x10", ErrorCode::QuerySyntax, "0x10"},
        {base + "Reference = 1.", ErrorCode::QuerySyntax, "1."},
        {base + "Reference IN (1, 2)", ErrorCode::QuerySyntax, "IN"},
        {base + "Reference BETWEEN 1 AND 2", ErrorCode::QuerySyntax, "BETWEEN"},
        {base + "[Event = 'x'", ErrorCode::QuerySyntax, "[Event = 'x'"},
        {base + "Event = ?", ErrorCode::QuerySyntax, "?"},
        {base + "Event = :name", ErrorCode::QuerySyntax, ":name"},
        {base + "Event = 'a' AND", ErrorCode::QuerySyntax, "конец текста"},
        {base + "talisk_like('x', Event)", ErrorCode::UnknownField, "talisk_like"},
        {base + "Reference = ١", ErrorCode::QuerySyntax, "١"},
        {"SELECT * FROM References WHERE Visible > True", ErrorCode::QuerySyntax, ">"},
        {base + QString(200, QLatin1Char('(')) + "Reference = 1" + QString(200, QLatin1Char(')')),
         ErrorCode::QuerySyntax, "("},
        {base + QString(300, QLatin1Char('N')).replace("N", "NOT ") + "Reference = 1",
         ErrorCode::QuerySyntax, "NOT"},
    };
    const QList<TableDef> tables = allTables();
    for (const Rejected& c : cases) {
        auto q = translateQuery(c.input, tables);
        // If a text is wrongly accepted, the SQL made from it is printed, which shows how the
        // translator understood it.
        ASSERT_FALSE(q.ok()) << c.input.toStdString() << "\n -> " << q->sql().toStdString();
        // EXPECT lets the loop go on, so one run lists the remaining mismatches of code and
        // message as well.
        EXPECT_EQ(q.error().code, c.code) << c.input.toStdString() << "\n"
                                          << q.error().message.toStdString();
        EXPECT_TRUE(q.error().message.contains(c.named)) << c.input.toStdString() << "\n"
                                                         << q.error().message.toStdString();
    }
}

// A criterion is the bare condition that findFirst takes. It is checked against a single table,
// its placeholders start at ?1, and neither a trailing ORDER BY nor an empty text is accepted.
TEST(QueryTranslator, CriterionForFindFirst) {
    // Held by value, so the table does not depend on the lifetime of the list it is taken from.
    const TableDef references = dbtest::protocolTables().last();
    auto c = translateCriterion(u"Pos = 12", references);
    ASSERT_OK(c);
    // The result has no WHERE keyword; whoever builds the query around it has to supply one.
    EXPECT_EQ(c->where, "\"Pos\" = ?1");
    EXPECT_EQ(c->params, QVariantList{qint64(12)});
    EXPECT_FALSE(translateCriterion(u"Pos = 12 ORDER BY Pos", references).ok());
    EXPECT_FALSE(translateCriterion(u"", references).ok());
}

// A condition alone is refused, naming the limit, before SQLite would refuse the query it
// goes into; the whole query keeps its own, wider depth.
TEST(QueryTranslator, ConditionLimits) {
    const TableDef protocol = dbtest::protocolTables().first();
    // nested(2) gives "((Reference = 1))": the depth counts pairs of parentheses and the
    // comparison inside stays the same.
    auto nested = [](int depth) {
        return QString(depth, QLatin1Char('(')) + "Reference = 1" +
               QString(depth, QLatin1Char(')'));
    };
    // chain(3) gives "Reference = 1 OR Reference = 2 OR Reference = 3". The argument counts
    // comparisons, not the OR words between them, so the limit tested below is one of terms.
    auto chain = [](int terms) {
        QStringList parts;
        for (int i = 1; i <= terms; ++i)
            parts.append(QStringLiteral("Reference = %1").arg(i));
        return parts.join(QStringLiteral(" OR "));
    };
    // An expected refusal is given as a part of its message, so a condition refused for the wrong
    // limit fails the test too.
    struct Case {
        QString condition;
        QString refused; // empty: accepted
    };
    // The pairs 32/33 and 500/501 sit on both sides of each limit, so a shift by one in either
    // direction shows. The 40 NOTs prove that negation counts towards the same depth as
    // parentheses. They are built from 40 spaces; replace() does not look again at the text it has
    // inserted, so the space after NOT is left alone.
    const QList<Case> cases{
        {nested(32), ""},
        {nested(33), "вложено больше 32"},
        {nested(64), "вложено больше 32"},
        {QString(40, QLatin1Char(' ')).replace(" ", "NOT ") + "Reference = 1", "вложено больше 32"},
        {chain(500), ""},
        {chain(501), "больше 500"},
        {chain(1000), "больше 500"},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters because a chain of 1000 terms would fill the log.
        SCOPED_TRACE(c.condition.left(60).toStdString());
        auto criterion = translateCriterion(c.condition, protocol);
        // Catches errors both ways: a condition refused without need, and one let through above
        // the limit. The message is looked at only when there is an error to read.
        EXPECT_EQ(criterion.ok(), c.refused.isEmpty());
        if (!criterion.ok()) {
            EXPECT_TRUE(criterion.error().message.contains(c.refused))
                << criterion.error().message.toStdString();
        }
    }
    // 60 levels plus the pair added here make 61. That is beyond the 32 of a bare condition, yet a
    // full query must take it; the list of rejected texts shows that 200 are too many.
    EXPECT_TRUE(translateQuery("Select * From Protocol Where (" + nested(60) + ")", allTables()));
}

// The word must come first, after optional spaces and in any case, and must end there. "select*"
// passes because the star ends the word, while "Selection" is a longer word and counts as a table
// name.
TEST(QueryTranslator, TellsSelectTextsFromTableNames) {
    EXPECT_TRUE(looksLikeSelect(u"SELECT * FROM Ports"));
    EXPECT_TRUE(looksLikeSelect(u"  select* from Ports"));
    EXPECT_FALSE(looksLikeSelect(u"Protocol"));
    EXPECT_FALSE(looksLikeSelect(u"Selection"));
}

TEST(LikePattern, MatchesLikeTheDialect) {
    // The pattern and value are UTF-16 literals, so Cyrillic reaches likeMatches without a
    // conversion.
    struct Case {
        const char16_t* pattern;
        const char16_t* value;
        bool matches;
    };
    // The wildcards are * for any run of characters, the empty one included, ? for exactly one and
    // # for one digit. Unlike in SQL, % and _ stand for themselves. Inside brackets * is literal,
    // a leading - is literal, ! negates, and ranges ignore case, so Б falls into [а-в]. An empty
    // [] matches nothing at all, which lets "a[]b" match "ab". The pattern "*а*а*" needs more than
    // one star to be tried against the same value.
    for (const Case& c : {
             Case{u"Сохранение знач*", u"Сохранение значения", true},
             Case{u"Сохранение знач*", u"Сохранение значения (12345)", true},
             Case{u"Сохранение знач*", u"СОХРАНЕНИЕ ЗНАЧЕНИЯ", true},
             Case{u"Сохранение знач*", u"Запуск процесса", false},
             Case{u"*процесса", u"Запуск процесса", true},
             Case{u"*а*а*", u"абракадабра", true},
             Case{u"a?c", u"abc", true},
             Case{u"a?c", u"ac", false},
             Case{u"#5", u"75", true},
             Case{u"#5", u"x5", false},
             Case{u"[а-в]x", u"Бx", true},
             Case{u"[!а-в]x", u"Бx", false},
             Case{u"[*]", u"*", true},
             Case{u"[*]", u"a", false},
             Case{u"a[]b", u"ab", true},
             Case{u"100%", u"100%", true},
             Case{u"100%", u"1000", false},
             Case{u"a_c", u"abc", false},
             Case{u"*", u"", true},
             Case{u"?", u"", false},
             Case{u"[-a]", u"-", true},
         }) {
        // The result has three states: match, no match, and no value for a pattern that cannot be
        // read. Hence the check before it is dereferenced.
        auto result = likeMatches(c.pattern, c.value);
        ASSERT_TRUE(result.has_value()) << QString::fromUtf16(c.pattern).toStdString();
        EXPECT_EQ(*result, c.matches) << QString::fromUtf16(c.pattern).toStdString() << " ~ "
                                      << QString::fromUtf16(c.value).toStdString();
    }
    // An unclosed bracket and a range that runs backwards must give no value. A plain false would
    // pass them off as patterns that merely do not match.
    EXPECT_FALSE(likeMatches(u"[abc", u"a").has_value());
    EXPECT_FALSE(likeMatches(u"[z-a]", u"a").has_value());
}

// The selections run on a real protocol file and give the expected rows in order.
class QueryResultsTest : public TempDirTest {
protected:
    // Runs before each test of this fixture and fills a new protocol file with nine rows. If an
    // assertion fails here, Google Test skips the test body, so db_ is not used while empty.
    void SetUp() override {
        auto created = createWith("02142009.ksl", dbtest::protocolTables());
        ASSERT_OK(created);
        // The Database is moved to the heap because it exists only once createWith has succeeded,
        // and it must outlive this method.
        db_ = std::make_unique<Database>(std::move(created).value());
        auto rs = db_->openRecordset(u"Protocol");
        ASSERT_OK(rs);
        struct Row {
            QDate date;
            QTime time;
            const char16_t* event;
            int reference; // 0: none
        };
        const QDate d14(2009, 2, 14);
        const QDate d15(2009, 2, 15);
        const QDate d13(2009, 2, 13);
        // Written out of order on purpose: the query sorts.
        for (const Row& r : {Row{d14, QTime(9, 0), u"Запуск процесса", 0},
                             Row{d14, QTime(9, 30), u"Сохранение значения", 1},
                             Row{d14, QTime(11, 0), u"Сохранение значения (42)", 3},
                             Row{d14, QTime(10, 30), u"Сохранение значения", 2},
                             Row{d15, QTime(11, 0), u"Завершение процесса", 0},
                             Row{d15, QTime(13, 0), u"Сохранение значения", 1},
                             Row{d13, QTime(23, 0), u"Запуск процесса", 0},
                             Row{d15, QTime(8, 0), u"Закрытие окна сообщений", 0},
                             Row{d14, QTime(10, 0), u"Запуск процесса", 0}}) {
            // The order matters: addNew opens the pending row, setValue fills it, and update
            // stores it.
            ASSERT_OK(rs->addNew());
            ASSERT_OK(rs->setValue(u"EventDate", r.date));
            ASSERT_OK(rs->setValue(u"EventTime", r.time));
            ASSERT_OK(rs->setValue(u"Event", QString::fromUtf16(r.event)));
            // Reference and EventValue are set together or not at all. A reference of 3, for
            // example, gives the value 4.5.
            if (r.reference > 0) {
                ASSERT_OK(rs->setValue(u"Reference", r.reference));
                ASSERT_OK(rs->setValue(u"EventValue", 1.5 * r.reference));
            }
            ASSERT_OK(rs->update());
        }
    }

    // "dd hh:mm event" per row of the query.
    QStringList rowsOf(const QString& query) {
        // The text goes through the translator inside openRecordset, so the dialect and the stored
        // rows are tested together.
        auto rs = db_->openRecordset(query);
        EXPECT_TRUE(rs.ok()) << rs.error().message.toStdString();
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and the method leaves here. The empty list may satisfy a caller that expects no
        // rows, but the test has failed by then.
        if (!rs.ok())
            return {};
        QStringList rows;
        // An open recordset with rows stands on its first one, and moveNext from the last row
        // leads to EOF, which ends the loop. The status is dropped on purpose.
        for (; !rs->eof(); (void)rs->moveNext()) {
            // The time and the event go into one arg() call, which fills both places at once; a %
            // in an event text could not be taken for a placeholder.
            rows.append(QStringLiteral("%1 %2 %3")
                            .arg(rs->value(u"EventDate").valueOr({}).toDate().day())
                            .arg(rs->value(u"EventTime").valueOr({}).toTime().toString("hh:mm"),
                                 rs->value(u"Event").valueOr({}).toString()));
        }
        return rows;
    }

    // A member of the derived class, so it is destroyed before the TempDirTest part of the object.
    std::unique_ptr<Database> db_;
};

// Of the nine rows, 13 February, 14 February 09:00 and 09:30, and 15 February 13:00 lie outside
// the window. The row at 10:30 has Reference 2, which is not asked for, and the event at 08:00 on
// the 15th is of no selected kind. Three remain.
TEST_F(QueryResultsTest, FullSelectionGivesTheWindowedRowsInDateAndTimeOrder) {
    EXPECT_EQ(rowsOf(kFullSelection),
              (QStringList{"14 10:00 Запуск процесса", "14 11:00 Сохранение значения (42)",
                           "15 11:00 Завершение процесса"}));
}

TEST_F(QueryResultsTest, AllEventsAndKindSelections) {
    EXPECT_EQ(rowsOf("Select * From Protocol Order by EventDate, EventTime").size(), 9);
    EXPECT_EQ(rowsOf("Select * From Protocol Order by EventDate, EventTime").first(),
              "13 23:00 Запуск процесса");
    // The literal differs from the stored text in case, so this passes only if the collation folds
    // Cyrillic letters.
    EXPECT_EQ(rowsOf("Select * From Protocol Where Event = 'запуск ПРОЦЕССА' Order by EventDate, "
                     "EventTime"),
              (QStringList{"13 23:00 Запуск процесса", "14 09:00 Запуск процесса",
                           "14 10:00 Запуск процесса"}));
    // The two rows with Reference 1 match the pattern but must drop out.
    EXPECT_EQ(rowsOf("Select * From Protocol Where Event Like 'Сохранение знач*' and (Reference = "
                     "2 or Reference = 3) Order by EventDate, EventTime"),
              (QStringList{"14 10:30 Сохранение значения", "14 11:00 Сохранение значения (42)"}));
    // Both bounds are inclusive: the rows at exactly 10:00 and 10:30 are expected, and those at
    // 09:30 and 11:00 are not.
    EXPECT_EQ(rowsOf("Select * From Protocol Where EventDate = #02/14/2009# and EventTime >= "
                     "#10:00# and EventTime <= #10:30:00# Order by EventDate, EventTime"),
              (QStringList{"14 10:00 Запуск процесса", "14 10:30 Сохранение значения"}));
    // An event that does not occur gives an empty result and no error.
    EXPECT_TRUE(rowsOf("Select * From Protocol Where Event = 'Приостановка процесса' Order by "
                       "EventDate, EventTime")
                    .isEmpty());
}

// Doubled quotes belong to the literal, so the first query compares Event with the text x' OR
// '1'='1. If the quote ended the literal, the condition would hold for every row and the result
// would not be empty.
TEST_F(QueryResultsTest, HostileLiteralsStayValues) {
    EXPECT_TRUE(rowsOf("SELECT * FROM Protocol WHERE Event = 'x'' OR ''1''=''1'").isEmpty());
    EXPECT_TRUE(rowsOf("SELECT * FROM Protocol WHERE Event Like ''' OR 1=1 --'").isEmpty());
    auto rs = db_->openRecordset(u"Protocol");
    ASSERT_OK(rs);
    // Opened by table name, without a condition, to show that all nine rows are still there.
    EXPECT_EQ(rs->recordCount(), 9);
}

} // namespace
