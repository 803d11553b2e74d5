#pragma once

// Writing the loaded events into another file: a fresh run of the viewer's present query
// (`CurrentQuery`) on the database it has open, row by row into the target format.
//
//   if (auto st = exports::checkReplaceable(path, {set.databasePath}); !st) { show(...); return; }
//   auto done = exports::exportEvents(ExportFormat::Excel, {set.databasePath, set.currentQuery},
//                                     path, {.progress = [](int percent) { ... }});
//   if (!done) show(done.error().message);      // `path` holds what it held before
//   else if (!done->complete()) show(done->shortfallMessage()); // the sheet was full
//
// The file is built under a scratch name beside the target and renamed into place when it is
// whole, over the file that was there: a failed or killed export leaves no file that looks
// complete and the previous file as it was. Runs on any thread.

#include "export/export_format.h"

#include <reader/protocol_reader.h>

#include <dbengine/result.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace els::exports {

// Rows of one worksheet, the row of field names included.
inline constexpr qint64 kExcelSheetRows = 1048576;

// What is exported: the query text (of the query dialect, on table Protocol) and the file.
struct ExportSource {
    QString databasePath;
    QString query;
    // Several days instead of one file: the protocol files, in the order of their days, whose
    // merged file (the one `merged` makes) would hold their rows one file after another, each
    // file's rows as written. They are read as they stand while their rows come in the
    // query's order, and otherwise from `merged`'s file, sorted there.
    QStringList days{};
    std::function<dbengine::Result<QString>()> merged{};
};

struct ExportOptions {
    ProgressFn progress;                // percent of the rows written
    qint64 sheetRows = kExcelSheetRows; // a smaller sheet for tests of a full one
    // The target as the system's bytes where Qt cannot carry its name (empty: the target as
    // Qt writes it); its folder is the target's.
    QByteArray targetBytes;
};

struct ExportResult {
    qint64 written = 0; // rows in the file
    qint64 total = 0;   // rows of the query

    // False when the worksheet was full: the file keeps the rows written before.
    bool complete() const { return written == total; }
    // "Слишком много данных. Сохраненно k записей из n."
    QString shortfallMessage() const;
};

// Whether an export may take the place of the file at `path` (none there is fine); the file
// itself stays until the new one replaces it. A file that cannot be replaced (a folder, or a
// folder without write access) is an Io error whose message does not name it ("Невозможно
// удалить существующий файл..."). A file of `keep` (the protocols the export reads), under any
// of its names, is never replaced: an AlreadyExists error, naming it, says to choose another
// name.
// `bytes`, when given, is `path` as the system's bytes (ExportOptions::targetBytes).
dbengine::Status checkReplaceable(const QString& path, const QStringList& keep = {},
                                  const QByteArray& bytes = {});

// Writes the rows of `source` into a new file at `target` (its folder must exist). The
// errors name the file and the reason, in words for the operator.
dbengine::Result<ExportResult> exportEvents(ExportFormat format, const ExportSource& source,
                                            const QString& target,
                                            const ExportOptions& options = {});

} // namespace els::exports
