#pragma once

// Readers of the exported files that share no code with the writers: the sqlite3 tool,
// shapelib's reader, openpyxl (through python3) and LibreOffice.

#include <QList>
#include <QString>
#include <QStringList>

namespace els::exports::test {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};
// `environment` entries ("NAME=value") are added to this process's own.
ProgramRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs = 120000,
                      const QStringList& environment = {});

// The rows of `sql` as the sqlite3 tool prints them, fields separated by "|".
QList<QStringList> sqliteRows(const QString& file, const QString& sql);

struct DbfField {
    QString name;
    char type = 0;
    int width = 0;
    int decimals = 0;
};
struct DbfTable {
    bool opened = false;
    QString codePage;
    QList<DbfField> fields;
    // Texts decoded from code page 1251; numbers as QString::number gives them; nulls "".
    QList<QStringList> rows;
};
DbfTable readDbf(const QString& file);

struct Workbook {
    bool opened = false;
    QString error;
    QStringList sheets;
    // Cells of the first sheet: texts as they are, numbers as QString::number gives them,
    // dates "yyyy-mm-ddThh:mm:ss", empty cells "".
    QList<QStringList> rows;
    // Number format of each date cell, in row order.
    QStringList dateFormats;
};
Workbook readWorkbook(const QString& file);

} // namespace els::exports::test
