#pragma once

// The batch commands' rows from the central historian (`--db CONNINFO --site NAME --from DAY
// [--to DAY]` in place of protocol files): fetched into a merge file, then used as merged
// day files are.

#include "batch_status.h"

#include <reader/batch_inputs.h>
#include <reader/historian_request.h>

#include <QString>

namespace els::app {

// Fills `data` with the merge file of the request's rows and the query of `condition`; on a
// failure prints its one line and returns its status (kBatchDone on success).
int openHistorianBatch(const HistorianRequest& request, const QString& condition,
                       const QString& tempDir, BatchData& data);

// A request taken from `arguments` (its keys and values removed), or none; on a fault of the
// command line prints its line and sets `status` to kBatchUsage.
std::optional<HistorianRequest> takeBatchHistorianRequest(QStringList& arguments, int& status);

} // namespace els::app
