#pragma once

// What the viewer's batch commands (`els --export ...` and others to come) share: the
// protocol files named on the command line and an optional selection condition, opened as
// the window opens them: one file as it stands, several merged in the order of their days.
//
//   auto inputs = parseBatchInputs(rest);                  // FILE.ksl... [--select "..."]
//   if (!inputs) fail(inputs.error().message);
//   auto data = openBatchInputs(*inputs, QDir::tempPath());
//   if (!data) fail(data.error().message);
//   use(data->databasePath, data->query);                  // a query of the dialect

#include "reader/merge.h"

#include <dbengine/database.h>
#include <dbengine/result.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace els {

struct BatchInputs {
    QStringList files;
    QString condition; // empty: every event
};

// Takes "--select CONDITION" (at any place) and the protocol files from `arguments`. The error
// (Russian, one line, code QuerySyntax) names an unknown option, a missing condition, no
// file at all or, with `fromServer` (the rows come from the historian), any file.
dbengine::Result<BatchInputs> parseBatchInputs(const QStringList& arguments,
                                               bool fromServer = false);

// The query of a condition of the selection dialect (`Event = 'Запуск процесса'`,
// `Reference = 2`, `EventDate >= #02/14/2009#`): the condition's events of table Protocol in
// time order, every event for an empty condition. The condition is translated strictly on
// its own first, so that it can only ever be a condition; a refused one gives QuerySyntax.
dbengine::Result<QString> conditionQuery(const QString& condition,
                                         const dbengine::TableDef& protocol);

// The events the inputs name, ready to query.
struct BatchData {
    QString databasePath;             // the one file, or the merge file once made
    QString query;                    // of the dialect, on table Protocol
    std::unique_ptr<MergeFile> merge; // several files: deleted with the data
    // Several files left unmerged (MergeWhen::Needed): the files in the order of their days,
    // whose rows one file after another are those of their merge file.
    QStringList days;

    // Merges `days` into a temporary file of `tempDir`, which becomes `databasePath`.
    dbengine::Result<QString> mergeDays(const QString& tempDir);
};

enum class MergeWhen {
    Always, // several files are merged at once
    Needed, // left as they are when their rows read like their merge file's (BatchData::days)
};

// One file is checked to be a protocol; several are merged into a temporary file in
// `tempDir` as the open command merges them (or checked and left for a reading one after
// another). A refused condition, or a file named twice, gives QuerySyntax: a fault of the
// command line.
dbengine::Result<BatchData> openBatchInputs(const BatchInputs& inputs, const QString& tempDir,
                                            MergeWhen when = MergeWhen::Always);

} // namespace els
