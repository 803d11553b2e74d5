// One rule for every output: a protocol row that the window's table and graph take is
// exported by every format, and a row that one refuses is refused by all, with one message.
// The files are made by the sqlite3 tool, as a script or another program makes them.

#include "print_helpers.h"
#include "readers.h"

#include <export/exporter.h>
#include <reader/protocol_reader.h>
#include <reader/protocol_schema.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace els::exports::test {
namespace {

// A protocol table as the viewer's own writer declares it, or with its dates declared as text.
QString protocolTable(const char* dateType) {
    return QStringLiteral("CREATE TABLE Protocol (EventDate %1, EventTime %1, Event VARCHAR(200), "
                          "Frame SMALLINT, Device SMALLINT, Reference SMALLINT, "
                          "Description VARCHAR(255), EventValue DOUBLE);")
        .arg(QLatin1String(dateType));
}

// A first row and a second one made of `second`: EventDate, EventTime, Event, Description,
// EventValue as SQL values.
QString rows(const QString& second) {
    return QStringLiteral("INSERT INTO Protocol VALUES ('2009-02-14', '10:00:00', "
                          "'Запуск процесса', NULL, NULL, NULL, NULL, NULL);"
                          "INSERT INTO Protocol (EventDate, EventTime, Event, Reference, "
                          "Description, EventValue) VALUES (%1);")
        .arg(second);
}

const QString kLong = QStringLiteral("printf('%.*c', 40000, 'ж')");

struct RowCase {
    const char* name;
    const char* dateType;
    QString second;      // the second row's values
    const char* refusal; // part of every output's message; nullptr: every output takes it
};

TEST(RowRules, EveryOutputTakesOrRefusesTheSameRows) {
    const RowCase cases[] = {
        {"written", "DATETIME",
         "'2009-02-14', '10:00:01', 'Сохранение значения', 1, 'Температура', 21.5", nullptr},
        {"dates declared as text", "TEXT",
         "'2009-02-14', '10:00:01', 'Сохранение значения', 1, 'Температура', 21.5", nullptr},
        {"dates without a declared type", "",
         "'2009-02-14', '10:00:01', 'Сохранение значения', 1, 'Температура', 21.5", nullptr},
        {"a text that is no date", "TEXT",
         "'14.02.2009', '10:00:01', 'Сохранение значения', 1, NULL, 21.5",
         "поле EventDate содержит не дату"},
        {"an empty date", "DATETIME", "'', '10:00:01', 'Сохранение значения', 1, NULL, 21.5",
         "поле EventDate содержит не дату"},
        {"no date", "DATETIME", "NULL, '10:00:01', 'Сохранение значения', 1, NULL, 21.5",
         "поле EventDate содержит не дату"},
        {"a date as a number", "DATETIME",
         "20090214, '10:00:01', 'Сохранение значения', 1, NULL, 21.5",
         "поле EventDate содержит не дату"},
        {"a date in the time field", "DATETIME",
         "'2009-02-14', '2009-02-14', 'Сохранение значения', 1, NULL, 21.5",
         "поле EventTime содержит не время"},
        // The exports leave a missing time empty; the viewer shows midnight.
        {"no time", "DATETIME", "'2009-02-14', NULL, 'Сохранение значения', 1, NULL, 21.5",
         nullptr},
        {"a value beyond single precision", "DATETIME",
         "'2009-02-14', '10:00:01', 'Сохранение значения', 1, NULL, 1e308",
         "поле EventValue содержит число вне пределов одинарной точности"},
        {"a description too long", "DATETIME",
         "'2009-02-14', '10:00:01', 'Сохранение значения', 1, " + kLong + ", 21.5",
         "поле Description длиннее 255 знаков"},
        {"an event text too long", "DATETIME",
         "'2009-02-14', '10:00:01', printf('%.*c', 201, 'x'), 1, NULL, 21.5",
         "поле Event длиннее 200 знаков"},
        {"a reference beyond 16 bits", "DATETIME",
         "'2009-02-14', '10:00:01', 'Сохранение значения', 40000, NULL, 21.5",
         "поле Reference содержит не целое число от -32768 до 32767"},
    };
    const ExportFormat formats[] = {ExportFormat::Sqlite, ExportFormat::Dbase, ExportFormat::Excel};
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("02142009.ksl");
        const ProgramRun made = runProgram(QStringLiteral(SQLITE3_PROGRAM),
                                           {path, protocolTable(c.dateType) + rows(c.second)});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

        // Each output gives its verdict; the cases go on after a failing one.
        auto verdict = [&](const auto& result, const char* output) {
            SCOPED_TRACE(output);
            if (c.refusal == nullptr) {
                EXPECT_TRUE(result.ok()) << result.error().message.toStdString();
            } else {
                EXPECT_FALSE(result.ok());
                if (!result.ok()) {
                    EXPECT_TRUE(result.error().message.contains(QString::fromUtf8(c.refusal)))
                        << result.error().message.toStdString();
                }
            }
        };
        auto set = readEvents(path, schema::kAllEventsQuery);
        verdict(set, "events");
        if (set.ok()) {
            EXPECT_EQ((*set)->size(), 2);
        }
        for (const ExportFormat format : formats) {
            const std::string suffix = formatInfo(format).suffix.toStdString();
            const QString target = dir.filePath(QStringLiteral("out.") + formatInfo(format).suffix);
            auto done = exportEvents(format, {path, schema::kAllEventsQuery}, target);
            verdict(done, suffix.c_str());
            if (done.ok()) {
                EXPECT_EQ(done->written, 2);
            }
            EXPECT_EQ(QFileInfo::exists(target), done.ok());
        }
    }
}

// Where the dates are texts, the selection's date and time conditions still choose rows.
TEST(RowRules, DatesDeclaredAsTextAreSelectedByDate) {
    QTemporaryDir dir;
    const QString path = dir.filePath("02142009.ksl");
    const ProgramRun made =
        runProgram(QStringLiteral(SQLITE3_PROGRAM),
                   {path, protocolTable("TEXT") +
                              rows("'2009-02-15', '08:00:00', 'Сохранение значения', 1, NULL, 3")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    auto set = readEvents(path, "Select * From Protocol Where EventDate >= #02/15/2009# and "
                                "EventTime < #09:00# Order by EventDate, EventTime");
    ASSERT_TRUE(set.ok()) << set.error().message.toStdString();
    ASSERT_EQ((*set)->size(), 1);
    EXPECT_EQ((*set)->at(0).date(), QDate(2009, 2, 15));
}

} // namespace
} // namespace els::exports::test
