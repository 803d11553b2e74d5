// The three targets of "Сохранить как" on a real day's protocol, read back by readers that
// share no code with the writers.

#include "export_fixture.h"
#include "print_helpers.h"
#include "readers.h"

#include <export/exporter.h>
#include <reader/protocol_schema.h>

#include <dbengine/database.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace els::exports::test {
namespace {

// Exports a small protocol, reads the result back with sqliteRows, readDbf or readWorkbook, and
// compares it with the rows plantDayRows promises. The fixture writes a new folder and protocol
// for each test, so a test may append rows or leave files without touching the others. Tests that
// change a protocol do so in an inner block, which closes the database before the export opens the
// file. Checks of a folder's listing count on nothing but the protocol's own folder being there at
// the start.
class ExportTest : public ::testing::Test {
protected:
    ExportSource all() const { return {protocol, schema::kAllEventsQuery}; }
    // The condition goes in as it stands after Where, so it can also carry an Order by of its own.
    ExportSource selection(const QString& condition) const {
        return {protocol, QStringLiteral("Select * From Protocol Where %1").arg(condition)};
    }
    QString out(const QString& name) const { return dir.filePath(name); }

    // Must stay above protocol: members are built in the order they are declared, and
    // writePlantDay needs the path of a folder that already exists.
    QTemporaryDir dir;
    QString protocol = writePlantDay(dir.path());
};

// The plant's rows with the date and time as dBASE holds them.
QList<QStringList> dbfRows(QList<QStringList> rows) {
    // The list came by value, so the caller's rows keep their form. Only column 0 changes:
    // 2009-02-14 becomes 20090214.
    for (QStringList& row : rows)
        row[0].remove(QLatin1Char('-'));
    return rows;
}

TEST_F(ExportTest, SqliteDatabaseHoldsTheEventsTable) {
    QList<int> progress;
    ExportOptions options;
    options.progress = [&](int percent) { progress.append(percent); };
    const QString file = out("events.sqlite");
    auto done = exportEvents(ExportFormat::Sqlite, all(), file, options);
    ASSERT_TRUE(done) << done.error().message.toStdString();
    EXPECT_EQ(done->written, 10);
    EXPECT_TRUE(done->complete());

    EXPECT_EQ(sqliteRows(file, "SELECT name FROM pragma_table_info('Events')"),
              (QList<QStringList>{{"EventDate"},
                                  {"EventTime"},
                                  {"Event"},
                                  {"Reference"},
                                  {"Description"},
                                  {"EventValue"}}));
    // rowid follows the order of insertion here. Without the ORDER BY, SQLite promises no order at
    // all and the comparison would rest on luck.
    EXPECT_EQ(sqliteRows(file, "SELECT EventDate, EventTime, Event, Reference, Description, "
                               "EventValue FROM Events ORDER BY rowid"),
              plantDayRows());
    // Stops the test before front() and back() are called on an empty list.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    // is_sorted lets equal neighbours pass: the same percentage may be reported twice, but it must
    // not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Nothing but the file is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"events.sqlite", "plant"}));
}

TEST_F(ExportTest, DbaseTableDeclaresAndHoldsCodePage1251) {
    const QString file = out("report.dbf");
    auto done = exportEvents(ExportFormat::Dbase, all(), file);
    ASSERT_TRUE(done) << done.error().message.toStdString();
    const DbfTable table = readDbf(file);
    ASSERT_TRUE(table.opened);
    EXPECT_EQ(table.codePage, "LDID/201");
    // Name, type, width and decimals of each field. The widths count bytes, which in code page
    // 1251 are also characters, so a text field of 200 holds 200 letters.
    const QList<std::tuple<QString, char, int, int>> fields{
        {"EventDate", 'D', 8, 0}, {"EventTime", 'C', 8, 0},    {"Event", 'C', 200, 0},
        {"Reference", 'N', 6, 0}, {"Descriptio", 'C', 200, 0}, {"Value", 'N', 20, 6}};
    // Fatal, because the loop below indexes the table's fields by the length of the expected list.
    ASSERT_EQ(table.fields.size(), fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const auto& [name, type, width, decimals] = fields[i];
        EXPECT_EQ(table.fields[i].name, name);
        EXPECT_EQ(table.fields[i].type, type) << name.toStdString();
        EXPECT_EQ(table.fields[i].width, width) << name.toStdString();
        EXPECT_EQ(table.fields[i].decimals, decimals) << name.toStdString();
    }
    EXPECT_EQ(table.rows, dbfRows(plantDayRows()));
    // The bytes on disk are code page 1251, not UTF-8.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // One byte for each letter: the 12 letters and the space take 13 bytes here, where UTF-8 would
    // take 25.
    EXPECT_TRUE(
        bytes.contains("\xc4\xe0\xe2\xeb\xe5\xed\xe8\xe5 \xef\xe0\xf0\xe0")); // Давление пара
    EXPECT_FALSE(bytes.contains(QStringLiteral("Давление").toUtf8()));
}

TEST_F(ExportTest, FoxProEntryWritesTheSameTable) {
    auto done = exportEvents(ExportFormat::FoxPro, all(), out("fox.dbf"));
    ASSERT_TRUE(done) << done.error().message.toStdString();
    const DbfTable table = readDbf(out("fox.dbf"));
    // Fatal, so that fields[4] below is sure to exist.
    ASSERT_EQ(table.fields.size(), 6);
    EXPECT_EQ(table.fields[4].name, "Descriptio"); // a dBASE field name has 10 characters
    EXPECT_EQ(table.rows, dbfRows(plantDayRows()));
}

TEST_F(ExportTest, DbaseCutsLongTextsAndMarksCharactersWithoutCp1251Form) {
    {
        // The block ends the life of the recordset and the database before the export reads the
        // same file.
        auto db = dbengine::Database::open(protocol);
        ASSERT_TRUE(db);
        auto rs = db->openRecordset(u"Protocol");
        ASSERT_TRUE(rs);
        ASSERT_TRUE(rs->addNew());
        ASSERT_TRUE(rs->setValue(u"EventDate", QDate(2009, 2, 14)));
        // Later than the day's last event at 10:06:00, so the row comes out last, at index 10
        // after the ten of the plant.
        ASSERT_TRUE(rs->setValue(u"EventTime", QTime(11, 0)));
        ASSERT_TRUE(rs->setValue(u"Event", QStringLiteral("Расход ≈ 5 м³/ч")));
        ASSERT_TRUE(rs->setValue(u"Description", QString(255, QChar(u'Ж'))));
        ASSERT_TRUE(rs->update());
    }
    ASSERT_TRUE(exportEvents(ExportFormat::Dbase, all(), out("cut.dbf")));
    const DbfTable table = readDbf(out("cut.dbf"));
    ASSERT_EQ(table.rows.size(), 11);
    // Each character without a cp1251 form becomes exactly one question mark, so the rest of the
    // text keeps its place.
    EXPECT_EQ(table.rows[10][2], "Расход ? 5 м?/ч");
    // 255 letters were stored; the first 200 fill the field and the other 55 are dropped.
    EXPECT_EQ(table.rows[10][4], QString(200, QChar(u'Ж')));
}

// The table's bytes stay those of the writer as it was first checked, byte for byte: a fixture
// with Cyrillic, characters without a cp1251 form, texts longer than the fields, rows without
// time, reference, description or value, two days. Only the header's date of the last change
// (bytes 1-3, today) is left out of the comparison.
TEST_F(ExportTest, DbaseBytesStayAsChecked) {
    {
        auto db = dbengine::Database::open(protocol);
        ASSERT_TRUE(db);
        auto rs = db->openRecordset(u"Protocol");
        ASSERT_TRUE(rs);
        // An invalid QVariant, or an invalid time, stands for a field that is to stay NULL.
        struct Added {
            QDate date;
            QTime time;
            QString event;
            QVariant reference;
            QVariant description;
            QVariant value;
        };
        // The second event is 40 + 14 + 146 = 200 characters and fills its field exactly, while
        // the description of the first row has 255 and must be cut. The value -12345.678901 uses
        // all six decimals of the number field.
        const QList<Added> rows{
            {QDate(2009, 2, 14),
             QTime(11, 0),
             QStringLiteral("Расход ≈ 5 м³/ч"),
             {},
             QString(255, QChar(u'Ж')),
             {}},
            {QDate(2009, 2, 15), QTime(0, 0, 1),
             QString(40, QChar(u'Ё')) + QStringLiteral(" №5 «котёл» — ") + QString(146, u'я'), 7,
             QStringLiteral("Давление пара, кгс/см²"), -12345.678901},
            {QDate(2009, 2, 15), QTime(), QStringLiteral("Сохранение значения"), 4, {}, 0.5},
            {QDate(2009, 2, 15), QTime(23, 59, 59), QStringLiteral("Ошибка связи"), {}, {}, {}},
        };
        for (const Added& r : rows) {
            // A field left invalid stays NULL.
            auto set = [&](QStringView field, const QVariant& value) {
                // An invalid value counts as success without calling setValue, so the ASSERT_TRUE
                // lines below can treat every field alike.
                return !value.isValid() || rs->setValue(field, value).ok();
            };
            ASSERT_TRUE(rs->addNew());
            ASSERT_TRUE(set(u"EventDate", r.date));
            // A QVariant made from an invalid QTime is itself valid, so set() would pass it on to
            // setValue. Swapping in an empty QVariant is what leaves the field NULL.
            ASSERT_TRUE(set(u"EventTime", r.time.isValid() ? QVariant(r.time) : QVariant()));
            ASSERT_TRUE(set(u"Event", r.event));
            ASSERT_TRUE(set(u"Reference", r.reference));
            ASSERT_TRUE(set(u"Description", r.description));
            ASSERT_TRUE(set(u"EventValue", r.value));
            ASSERT_TRUE(rs->update());
        }
    }
    auto done = exportEvents(ExportFormat::Dbase, all(), out("checked.dbf"));
    ASSERT_TRUE(done) << done.error().message.toStdString();
    EXPECT_EQ(done->written, 14);
    QFile file(out("checked.dbf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // Makes sure the three header bytes overwritten next exist.
    ASSERT_GT(bytes.size(), 4);
    bytes[1] = bytes[2] = bytes[3] = 0;
    // The header takes 32 + 6 * 32 + 1 = 225 bytes. A record takes 1 for the deletion mark and 8 +
    // 8 + 200 + 6 + 200 + 20 for the fields, 443 in all. With 14 records and the end mark: 225 +
    // 14 * 443 + 1 = 6428.
    EXPECT_EQ(bytes.size(), 6428);
    // The hash covers the ten plant rows too, so a change to writePlantDay breaks it just as a
    // change to the writer does. The size check above helps to tell a changed layout from changed
    // contents.
    EXPECT_EQ(
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
        "d6e8eb75a66c9d9bb1b97aa0d034de1069e5e5d911ca7f24b6333aac5eab1010");
}

TEST_F(ExportTest, ExcelWorkbookHasRealDatesAndAColumnPerLoggedReference) {
    // The name also gives the sheet its title, so this covers Cyrillic and spaces in both places.
    const QString file = out("Отчёт за день.xlsx");
    auto done = exportEvents(ExportFormat::Excel, all(), file);
    ASSERT_TRUE(done) << done.error().message.toStdString();
    const Workbook book = readWorkbook(file);
    ASSERT_TRUE(book.opened) << book.error.toStdString();
    EXPECT_EQ(book.sheets, QStringList{"Отчёт за день"});
    // Value1 and Value4 exist because references 1 and 4 have logged values. The other references
    // have none and so get no column.
    QList<QStringList> expected{
        {"DateTime", "Event", "Reference", "Description", "Value", "Value1", "Value4"}};
    for (const QStringList& row : plantDayRows()) {
        const bool one = row[3] == "1";
        const bool four = row[3] == "4";
        // A logged value stands twice in its row: in Value, and in the column of its own
        // reference. A row with reference 4 leaves Value1 empty, and a row without a value leaves
        // all three empty.
        expected.append({row[0] + "T" + row[1], row[2], row[3], row[4], row[5], one ? row[5] : "",
                         four ? row[5] : ""});
    }
    EXPECT_EQ(book.rows, expected);
    // One format for each of the ten events. It shows that the cells are numbers formatted as
    // dates and not text.
    EXPECT_EQ(book.dateFormats, QStringList(10, "dd.mm.yyyy hh:mm:ss"));
}

TEST_F(ExportTest, SelectionExportsOnlyItsEventsInQueryOrder) {
    // Two of the chosen events share 10:05:00, so the descending time alone does not settle their
    // order; the expected rows below pin the process start before the saved value.
    const ExportSource chosen =
        selection("Reference = 4 Or Event = 'Запуск процесса' Order by EventTime DESC");
    ASSERT_TRUE(exportEvents(ExportFormat::Sqlite, chosen, out("chosen.sqlite")));
    EXPECT_EQ(sqliteRows(out("chosen.sqlite"),
                         "SELECT EventTime, Event, Reference FROM Events ORDER BY rowid"),
              (QList<QStringList>{{"10:05:00", "Запуск процесса", ""},
                                  {"10:05:00", "Сохранение значения", "4"},
                                  {"10:01:00", "Сохранение значения", "4"},
                                  {"10:00:00", "Запуск процесса", ""}}));
    // The sheet's value columns are those of the exported events.
    ASSERT_TRUE(exportEvents(ExportFormat::Excel, chosen, out("chosen.xlsx")));
    const Workbook book = readWorkbook(out("chosen.xlsx"));
    // The row of field names and the four chosen events. Reference 1 is not among them, so Value1
    // must be missing below although the protocol has values for it.
    ASSERT_EQ(book.rows.size(), 5);
    EXPECT_EQ(book.rows[0],
              QStringList({"DateTime", "Event", "Reference", "Description", "Value", "Value4"}));
}

// The rows are read in the order they were written as long as that is the query's order; a
// row out of it starts the export again, sorted, and nothing of the first run is left.
TEST_F(ExportTest, RowsWrittenOutOfTimeOrderComeOutInTheQuerysOrder) {
    {
        // The clock was set back: a row written last belongs before the others.
        auto db = dbengine::Database::open(protocol);
        ASSERT_TRUE(db);
        auto rs = db->openRecordset(u"Protocol");
        ASSERT_TRUE(rs);
        ASSERT_TRUE(rs->addNew());
        ASSERT_TRUE(rs->setValue(u"EventDate", QDate(2009, 2, 14)));
        // One second before the day's first event at 10:00:00, yet stored after all of them.
        ASSERT_TRUE(rs->setValue(u"EventTime", QTime(9, 59, 59)));
        ASSERT_TRUE(rs->setValue(u"Event", QStringLiteral("Запуск процесса")));
        ASSERT_TRUE(rs->update());
    }
    struct Case {
        ExportFormat format;
        QString file;
        // A function, because every format needs its own reader, and the file can be read only
        // after the loop below has exported it.
        std::function<QStringList()> times; // EventTime of the first and the last row
    };
    const Case cases[] = {
        {ExportFormat::Sqlite, "sorted.sqlite",
         [&] {
             const QList<QStringList> rows =
                 sqliteRows(out("sorted.sqlite"), "SELECT EventTime FROM Events ORDER BY rowid");
             // A wrong number of rows gives an empty list. That fails the comparison in the loop
             // instead of calling front() on a list that may be empty.
             return rows.size() == 11 ? rows.front() + rows.back() : QStringList();
         }},
        {ExportFormat::Dbase, "sorted.dbf",
         [&] {
             const DbfTable table = readDbf(out("sorted.dbf"));
             return table.rows.size() == 11
                        ? QStringList{table.rows.front()[1], table.rows.back()[1]}
                        : QStringList();
         }},
        {ExportFormat::Excel, "sorted.xlsx",
         [&] {
             const Workbook book = readWorkbook(out("sorted.xlsx"));
             // Twelve rows: the field names and eleven events, so the first event is at index 1.
             // Cutting 11 characters off 2009-02-14T09:59:59 drops the date and the T.
             return book.rows.size() == 12
                        ? QStringList{book.rows[1][0].mid(11), book.rows.back()[0].mid(11)}
                        : QStringList();
         }},
    };
    QStringList files{"plant"}; // the protocol's folder
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QList<int> progress;
        ExportOptions options;
        options.progress = [&](int percent) { progress.append(percent); };
        auto done = exportEvents(c.format, all(), out(c.file), options);
        ASSERT_TRUE(done) << done.error().message.toStdString();
        // Only the rows of the run that was kept count; adding those of the abandoned one would
        // give more than 11.
        EXPECT_EQ(done->written, 11);
        EXPECT_EQ(c.times(), (QStringList{"09:59:59", "10:06:00"}));
        EXPECT_EQ(progress.back(), 100);
        // The files stay in the folder from one format to the next, so the listing at the end must
        // show all of them and no temporary file beside them.
        files.append(c.file);
    }
    // The files were added in the order of the cases, with sqlite before dbf, while the listing
    // comes sorted by name.
    files.sort();
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              files);
}

// The progress of a selection counts its own rows, not the whole protocol's.
TEST_F(ExportTest, ProgressOfASelectionReachesTheEnd) {
    QList<int> progress;
    ExportOptions options;
    options.progress = [&](int percent) { progress.append(percent); };
    // Measured against the ten rows of the whole protocol, these two would stop at 20 percent.
    auto done =
        exportEvents(ExportFormat::Dbase, selection("Reference = 4"), out("four.dbf"), options);
    ASSERT_TRUE(done) << done.error().message.toStdString();
    // Two rows of ten: each is half of the work.
    EXPECT_EQ(progress, (QList<int>{0, 50, 100}));
}

// The values of each format as its reader gives them, in row order.
QStringList valuesOf(ExportFormat format, const QString& file) {
    QStringList values;
    switch (format) {
    case ExportFormat::Sqlite:
        // The number is read as a double and printed in its shortest form, such as 0.25, so that
        // it compares equal to the texts the other readers give.
        for (const QStringList& row : sqliteRows(file, "SELECT EventValue FROM Events"))
            values.append(QString::number(row.value(0).toDouble()));
        break;
    case ExportFormat::Dbase:
    case ExportFormat::FoxPro:
        // Column 5 is the last of the six fields. value() gives an empty string for a short row,
        // where an index would stop the program.
        for (const QStringList& row : readDbf(file).rows)
            values.append(row.value(5));
        break;
    case ExportFormat::Excel:
        // mid(1) skips the field names. Column 4 is Value, since date and time share one column
        // here; the columns per reference come after it.
        for (const QStringList& row : readWorkbook(file).rows.mid(1))
            values.append(row.value(4));
        break;
    }
    return values;
}

TEST_F(ExportTest, OldLayoutValueFieldExportsAlike) {
    const QString old = out("old.ksl");
    // Value i / 4 for i from 0 to 3 gives the four numbers expected below. The field is called
    // Value here instead of EventValue, and the same query must still find it.
    writeBigProtocol(old, 4, QStringLiteral("Value"));
    for (const FormatInfo& info : allFormats()) {
        SCOPED_TRACE(info.suffix.toStdString());
        const QString file = out("old." + info.suffix);
        // Formats with the same suffix share a path. Removing the file makes sure the values read
        // below were written in this turn.
        QFile::remove(file);
        auto done = exportEvents(info.format, {old, schema::kAllEventsQuery}, file);
        ASSERT_TRUE(done) << done.error().message.toStdString();
        EXPECT_EQ(valuesOf(info.format, file), QStringList({"0", "0.25", "0.5", "0.75"}));
    }
}

TEST_F(ExportTest, EmptyResultGivesAnEmptyTable) {
    // The plant describes reference 3 but has no event for it, so the query is valid and finds
    // nothing.
    const ExportSource none = selection("Reference = 3");
    ASSERT_TRUE(exportEvents(ExportFormat::Sqlite, none, out("none.sqlite")));
    EXPECT_EQ(sqliteRows(out("none.sqlite"), "SELECT count(*) FROM Events"),
              (QList<QStringList>{{"0"}}));
    ASSERT_TRUE(exportEvents(ExportFormat::Dbase, none, out("none.dbf")));
    const DbfTable table = readDbf(out("none.dbf"));
    EXPECT_EQ(table.fields.size(), 6);
    EXPECT_TRUE(table.rows.isEmpty());
    ASSERT_TRUE(exportEvents(ExportFormat::Excel, none, out("none.xlsx")));
    // The row of field names is written even without events. With no values there are no columns
    // per reference.
    EXPECT_EQ(readWorkbook(out("none.xlsx")).rows,
              (QList<QStringList>{{"DateTime", "Event", "Reference", "Description", "Value"}}));
}

TEST_F(ExportTest, FullWorksheetKeepsTheRowsWritten) {
    const QString big = out("big.ksl");
    writeBigProtocol(big, 25);
    ExportOptions options;
    options.sheetRows = 11; // the field names and ten rows
    auto done = exportEvents(ExportFormat::Excel, {big, schema::kAllEventsQuery}, out("full.xlsx"),
                             options);
    // A full sheet is not an error: the result is good, and only complete() tells the caller that
    // rows are missing.
    ASSERT_TRUE(done) << done.error().message.toStdString();
    EXPECT_FALSE(done->complete());
    EXPECT_EQ(done->written, 10);
    // The total goes on counting past the full sheet, because the message needs both numbers.
    EXPECT_EQ(done->total, 25);
    EXPECT_EQ(done->shortfallMessage(), "Слишком много данных. Сохраненно 10 записей из 25.");
    const Workbook book = readWorkbook(out("full.xlsx"));
    ASSERT_EQ(book.rows.size(), 11);
    // The tenth event has i = 9: nine seconds after midnight, reference 1 + 9 % 3 = 1, value 9 / 4
    // = 2.25. mid(0, 5) leaves out the columns per reference.
    EXPECT_EQ(book.rows[10].mid(0, 5),
              QStringList({"2009-02-14T00:00:09", "Сохранение значения", "1", "Ссылка 1", "2.25"}));
}

TEST_F(ExportTest, ExistingFileIsReplaced) {
    const QString file = out("report.dbf");
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Not a dBASE table, so the ten rows read at the end can come only from the new file.
    old.write("not a table");
    old.close();
    ASSERT_TRUE(checkReplaceable(file));
    EXPECT_TRUE(QFile::exists(file)); // until the new one is complete
    ASSERT_TRUE(exportEvents(ExportFormat::Dbase, all(), file));
    EXPECT_EQ(readDbf(file).rows.size(), 10);
    EXPECT_TRUE(checkReplaceable(out("absent.dbf"))); // nothing there is no failure
}

// An export that fails half way (a damaged row near the end) leaves the previous report as it
// was, in every format.
TEST_F(ExportTest, FailedExportKeepsThePreviousFile) {
    const QString damaged = out("damaged.ksl");
    // The damage sits in row 2900, so 2899 good rows come before it and a writer has something to
    // leave behind.
    writeBigProtocol(damaged, 3000);
    {
        auto db = dbengine::Database::open(damaged);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute(u"UPDATE Protocol SET EventDate = 'вчера' WHERE rowid = 2900"));
    }
    for (const FormatInfo& info : allFormats()) {
        SCOPED_TRACE(info.suffix.toStdString());
        const QString file = out("report." + info.suffix);
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Written anew for each format, so that every turn starts with a previous report of known
        // contents.
        old.write("yesterday's report");
        old.close();
        ASSERT_TRUE(checkReplaceable(file));
        auto done = exportEvents(info.format, {damaged, schema::kAllEventsQuery}, file);
        ASSERT_FALSE(done);
        EXPECT_TRUE(done.error().message.contains("повреждён"))
            << done.error().message.toStdString();
        // The same QFile serves for writing and reading. It must be closed in between, since
        // opening a file that is already open fails.
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "yesterday's report");
        old.close();
    }
    // Names that begin with a point are listed only with QDir::Hidden; without it this check could
    // pass with temporary files still there.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(".els-export-"),
              QStringList());
}

TEST(ExportSheetName, FileNameBeforeItsFirstPointMadeFitForASheet) {
    QTemporaryDir dir;
    const QString protocol = writePlantDay(dir.path());
    // The cases in turn: everything after the first point is dropped; each character Excel forbids
    // in a sheet name becomes an underscore; quotes at the ends go; an empty name falls back to
    // Events; a long one is cut to Excel's limit of 31 characters, here including the space at the
    // end.
    const QList<std::pair<QString, QString>> cases{
        {"day.report.xlsx", "day"},
        {"a[b]c:d*e?f.xlsx", "a_b_c_d_e_f"},
        {"'quoted'.xlsx", "quoted"},
        {".report.xlsx", "Events"},
        {"Очень длинное имя листа отчёта за день.xlsx", "Очень длинное имя листа отчёта "},
    };
    for (const auto& [name, sheet] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir.filePath(name);
        auto done = exportEvents(ExportFormat::Excel, {protocol, schema::kAllEventsQuery}, file);
        ASSERT_TRUE(done) << done.error().message.toStdString();
        EXPECT_EQ(readWorkbook(file).sheets, QStringList{sheet});
    }
}

} // namespace
} // namespace els::exports::test
