#pragma once

// The batch commands' rows: from protocol files, or from the central historian (`--db CONNINFO
// --site NAME --from DAY [--to DAY]` in place of the files), fetched into a merge file and then
// used as merged day files are.

#include "batch_status.h"

#include <reader/batch_inputs.h>
#include <reader/historian_request.h>

#include <QString>

namespace els::app {

// Fills `data` with the rows of `inputs`' files (opened as openBatchInputs() opens them, `when`
// saying whether several are merged at once) or, with `fromServer`, with the merge file of the
// request's rows; the query is that of `inputs`' condition. On a failure prints its one line
// and returns its status (kBatchDone on success).
int openBatchData(const std::optional<HistorianRequest>& fromServer, const BatchInputs& inputs,
                  const QString& tempDir, MergeWhen when, BatchData& data);

// A request taken from `arguments` (its keys and values removed), or none; on a fault of the
// command line prints its line and sets `status` to kBatchUsage.
std::optional<HistorianRequest> takeBatchHistorianRequest(QStringList& arguments, int& status);

} // namespace els::app
