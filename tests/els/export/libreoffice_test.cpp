// The program users open the exports with: LibreOffice converts the workbook and the dBASE
// table to CSV, and the rows come out with their Russian texts, dates and values intact.

#include "export_fixture.h"
#include "print_helpers.h"
#include "readers.h"

#include <export/exporter.h>
#include <reader/protocol_schema.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace els::exports::test {
namespace {

// The fields of a CSV file that LibreOffice wrote: comma separated, texts in double quotes.
QList<QStringList> readCsv(const QString& path) {
    QFile file(path);
    QList<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList fields{QString()};
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == u'"' && quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                fields.back().append(c);
                ++i;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                fields.append(QString());
            } else if (c != u'\r') {
                fields.back().append(c);
            }
        }
        rows.append(fields);
    }
    return rows;
}

// LibreOffice's conversion of `file` to CSV (UTF-8), in a profile of its own so that it keeps
// apart from any other LibreOffice, and in a fixed locale.
ProgramRun convertToCsv(const QString& file, const QString& inputFilter, const QString& folder) {
    QStringList arguments{"-env:UserInstallation=" +
                              QUrl::fromLocalFile(folder + "/profile").toString(),
                          "--headless"};
    if (!inputFilter.isEmpty())
        arguments << "--infilter=" + inputFilter;
    arguments << "--convert-to"
              << "csv:Text - txt - csv (StarCalc):44,34,76,1"
              << "--outdir" << folder + "/csv" << file;
    return runProgram(QStringLiteral(SOFFICE_PROGRAM), arguments, 300000,
                      {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"});
}

TEST(LibreOffice, OpensTheWorkbookAndTheDbaseTableWithTheirRowsIntact) {
    if (QStringLiteral(SOFFICE_PROGRAM).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir dir;
    const QString protocol = writePlantDay(dir.path());
    const ExportSource all{protocol, schema::kAllEventsQuery};
    const QString book = dir.filePath("Отчёт за день.xlsx");
    const QString table = dir.filePath("Таблица.dbf");
    ASSERT_TRUE(exportEvents(ExportFormat::Excel, all, book));
    ASSERT_TRUE(exportEvents(ExportFormat::Dbase, all, table));

    QList<QStringList> bookRows{
        {"DateTime", "Event", "Reference", "Description", "Value", "Value1", "Value4"}};
    QList<QStringList> tableRows{{"EventDate,D", "EventTime,C,8", "Event,C,200", "Reference,N,6,0",
                                  "Descriptio,C,200", "Value,N,20,6"}};
    for (const QStringList& row : plantDayRows()) {
        const QDate date = QDate::fromString(row[0], Qt::ISODate);
        bookRows.append({date.toString("dd.MM.yyyy") + " " + row[1], row[2], row[3], row[4], row[5],
                         row[3] == "1" ? row[5] : "", row[3] == "4" ? row[5] : ""});
        tableRows.append({date.toString("MM/dd/yy"), row[1], row[2], row[3], row[4],
                          row[5].isEmpty() ? "" : QString::number(row[5].toDouble(), 'f', 6)});
    }
    const ProgramRun fromBook = convertToCsv(book, QString(), dir.path());
    ASSERT_EQ(fromBook.exitCode, 0) << fromBook.err.toStdString();
    EXPECT_EQ(readCsv(dir.filePath("csv/Отчёт за день.csv")), bookRows);
    // Without filter options a conversion reads any dBASE file as code page 850, whatever
    // the file declares; 34 is LibreOffice's number of code page 1251.
    const ProgramRun fromTable = convertToCsv(table, "dBase:34", dir.path());
    ASSERT_EQ(fromTable.exitCode, 0) << fromTable.err.toStdString();
    EXPECT_EQ(readCsv(dir.filePath("csv/Таблица.csv")), tableRows);
}

} // namespace
} // namespace els::exports::test
