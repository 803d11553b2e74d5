/*
 * Turns exported files back into strings that tests can compare. SQLite files and workbooks go
 * through runProgram, which starts an outside tool, waits for it and returns its exit code and
 * output; dBASE tables are read in this process with shapelib. Failures travel in the result: a
 * nonzero exit code, a row holding the error text, or an opened flag left false. Callers should
 * look at these before trusting the rows.
 */
#include "readers.h"

#include <cp1251.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <shapefil.h>

namespace els::exports::test {

ProgramRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QStringList& environment) {
    QProcess process;
    // setEnvironment replaces the whole environment, so the system's entries are put in front of
    // the extra ones. With no extras the child simply inherits.
    if (!environment.isEmpty())
        process.setEnvironment(QProcess::systemEnvironment() + environment);
    process.start(program, arguments);
    ProgramRun run;
    // The wait also fails when the program could not be started, hence the double wording of the
    // message. The second wait after kill() lets the process end before QProcess is destroyed;
    // exitCode keeps its default of -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("timed out or did not start: ") + process.errorString();
        return run;
    }
    // The exit code means nothing after a crash, so -1 keeps a crashed tool from passing as a
    // success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QList<QStringList> sqliteRows(const QString& file, const QString& sql) {
    const ProgramRun run =
        runProgram(QStringLiteral(SQLITE3_PROGRAM),
                   {QStringLiteral("-batch"), QStringLiteral("-noheader"),
                    QStringLiteral("-separator"), QStringLiteral("|"), file, sql});
    QList<QStringList> rows;
    if (run.exitCode != 0) {
        // An empty list would look like a query without rows, so the error is returned as a row
        // that a comparison will print.
        rows.append({QStringLiteral("sqlite3 failed: ") + run.err});
        return rows;
    }
    // Skipping empty parts drops the piece after the last line break. Empty fields inside a row
    // stay: "1|a||" gives four fields. Queries should select texts without "|" or line breaks,
    // which would be split further.
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows.append(line.split(QLatin1Char('|')));
    return rows;
}

DbfTable readDbf(const QString& file) {
    DbfTable table;
    DBFHandle dbf = DBFOpen(QFile::encodeName(file).constData(), "rb");
    if (dbf == nullptr)
        return table;
    table.opened = true;
    if (const char* page = DBFGetCodePage(dbf))
        table.codePage = QString::fromLatin1(page);
    const int fields = DBFGetFieldCount(dbf);
    for (int f = 0; f < fields; ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(dbf, f, name, &width, &decimals);
        table.fields.append(
            {QString::fromLatin1(name), DBFGetNativeFieldType(dbf, f), width, decimals});
    }
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        QStringList row;
        for (int f = 0; f < fields; ++f) {
            // Nulls are handled before the type is looked at, because shapelib reads a blank
            // number as 0 and the two could no longer be told apart.
            if (DBFIsAttributeNULL(dbf, r, f)) {
                row.append(QString());
                continue;
            }
            const char type = table.fields[f].type;
            if (type == 'N' || type == 'F') {
                row.append(QString::number(DBFReadDoubleAttribute(dbf, r, f)));
                continue;
            }
            // Character fields are padded with spaces to their width. trimmed() removes these, and
            // leading spaces as well, so comparisons do not see either.
            const std::string text = talisk::io::Cp1251ToUtf8(DBFReadStringAttribute(dbf, r, f));
            row.append(QString::fromStdString(text).trimmed());
        }
        table.rows.append(row);
    }
    DBFClose(dbf);
    return table;
}

Workbook readWorkbook(const QString& file) {
    // The script prints one JSON object. Dates become text first because json cannot write a
    // datetime, and non-ASCII letters leave as escapes, so Python's output encoding does not
    // matter.
    static const char* const script = R"(
import datetime, json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows, formats = [], []
for row in sheet.iter_rows():
    cells = []
    for cell in row:
        value = cell.value
        if isinstance(value, datetime.datetime):
            formats.append(cell.number_format)
            value = value.strftime("%Y-%m-%dT%H:%M:%S")
        cells.append(value)
    rows.append(cells)
print(json.dumps({"sheets": book.sheetnames, "rows": rows, "formats": formats}))
)";
    Workbook book;
    const ProgramRun run = runProgram(QStringLiteral(PYTHON3_PROGRAM),
                                      {QStringLiteral("-c"), QString::fromUtf8(script), file});
    if (run.exitCode != 0) {
        book.error = run.err;
        return book;
    }
    const QJsonObject top = QJsonDocument::fromJson(run.out.toUtf8()).object();
    book.opened = true;
    for (const QJsonValue& name : top.value("sheets").toArray())
        book.sheets.append(name.toString());
    for (const QJsonValue& row : top.value("rows").toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray()) {
            // JSON null, which stands for an empty cell, is not a double and toString() makes it
            // "".
            if (cell.isDouble())
                cells.append(QString::number(cell.toDouble()));
            else
                cells.append(cell.toString());
        }
        book.rows.append(cells);
    }
    for (const QJsonValue& format : top.value("formats").toArray())
        book.dateFormats.append(format.toString());
    return book;
}

} // namespace els::exports::test
