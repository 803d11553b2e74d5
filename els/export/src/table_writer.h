#pragma once

// One target format: a file with the format's table, filled row by row.

#include "source_rows.h"

#include <dbengine/result.h>

#include <QString>

#include <limits>
#include <memory>

namespace els::exports {

class TableWriter {
public:
    virtual ~TableWriter() = default;

    // Creates the file at `path` (in a scratch folder of its own) with the table's fields.
    virtual dbengine::Status create(const QString& path, const SourceSummary& summary) = 0;
    // Rows the table takes at most.
    virtual qint64 capacity() const { return std::numeric_limits<qint64>::max(); }
    // Adds row number `record` (1-based).
    virtual dbengine::Status write(const SourceRow& row, qint64 record) = 0;
    // Completes the file and closes it.
    virtual dbengine::Status finish() = 0;
    // Whether the file is a database with journals beside it.
    virtual bool isDatabase() const { return false; }
};

std::unique_ptr<TableWriter> makeSqliteWriter();
// The FoxPro variant writes the same table: a dBASE field name has at most 10 characters,
// so its Description is cut to Descriptio too.
std::unique_ptr<TableWriter> makeDbfWriter();
std::unique_ptr<TableWriter> makeXlsxWriter(qint64 sheetRows, const QString& sheetName,
                                            const QString& scratchFolder);

// The table, worksheet or file name of the target: its file name up to the first point.
QString tableNameOf(const QString& target);

} // namespace els::exports
