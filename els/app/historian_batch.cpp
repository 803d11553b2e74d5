/*
 * Settles where a batch command's rows come from, the protocol files or the historian's server,
 * and turns a failure into one printed line and an exit status. takeBatchHistorianRequest() comes
 * first: its result is what openBatchData() branches on. A build without TALISK_NET still
 * recognises a request for the server, but refuses it as a usage fault.
 */
#include "historian_batch.h"

#ifdef TALISK_NET
#include <reader/historian_source.h>
#endif

namespace els::app {

// An empty result has two meanings, no request or a faulty one, so the caller must look at
// `status` to tell them apart.
std::optional<HistorianRequest> takeBatchHistorianRequest(QStringList& arguments, int& status) {
    status = kBatchDone;
    auto request = takeHistorianRequest(arguments);
    if (!request) {
        status = failBatch(kBatchUsage, request.error().message);
        return std::nullopt;
    }
    return *request;
}

namespace {

#ifdef TALISK_NET

int statusOf(const HistorianFailure& failure) {
    // `server` is consulted for Server failures alone; the other kinds end with 1, as unreadable
    // files do.
    if (failure.kind != HistorianFailure::Kind::Server)
        return kBatchFailed;
    switch (failure.server) {
    case historian::Failure::Authentication:
        return kBatchServerLogin;
    case historian::Failure::NoDatabase:
        return kBatchServerNoDatabase;
    case historian::Failure::Rights:
        return kBatchServerRights;
    case historian::Failure::NewerSchema:
        return kBatchServerNewerSchema;
    case historian::Failure::Unreachable:
    case historian::Failure::Other:
        break;
    }
    return kBatchServerUnreachable;
}

int openHistorianBatch(const HistorianRequest& request, const QString& condition,
                       const QString& tempDir, BatchData& data) {
    // The condition is judged on the merge file's table before the server is asked.
    auto query = conditionQuery(condition, mergedProtocolTable());
    if (!query)
        return failBatch(kBatchUsage, query.error().message);
    HistorianFetch fetched = fetchHistorian(request, tempDir);
    if (fetched.failure)
        return failBatch(statusOf(*fetched.failure), fetched.failure->message);
    // The file moves into `data` first, so its path is then read from there; `fetched.file` has
    // been given up.
    data.merge = std::move(fetched.file);
    data.databasePath = data.merge->path();
    data.query = std::move(query).value();
    return kBatchDone;
}

#else

int openHistorianBatch(const HistorianRequest&, const QString&, const QString&, BatchData&) {
    return failBatch(kBatchUsage, serverNotBuiltMessage());
}

#endif

} // namespace

int openBatchData(const std::optional<HistorianRequest>& fromServer, const BatchInputs& inputs,
                  const QString& tempDir, MergeWhen when, BatchData& data) {
    if (fromServer)
        return openHistorianBatch(*fromServer, inputs.condition, tempDir, data);
    auto opened = openBatchInputs(inputs, tempDir, when);
    // A condition that fails to parse ends with 2, any other error with 1.
    if (!opened)
        return failBatch(opened.error().code == dbengine::ErrorCode::QuerySyntax ? kBatchUsage
                                                                                 : kBatchFailed,
                         opened.error().message);
    data = std::move(opened).value();
    return kBatchDone;
}

} // namespace els::app
