#pragma once

// The rows of the central historian (PostgreSQL) for a site and a range of days, fetched into
// a merge file of the temporary folder exactly as merging the same day files makes one: the
// References of every day merged as the merge merges them, the events day by day in the
// order of their day file. Everything the viewer does later reads that file.
//
//   HistorianFetch got = fetchHistorian(request, QDir::tempPath(), progress, &cancel);
//   if (got.failure) report(got.failure->message);
//   else readEvents(got.file->path(), schema::kAllEventsQuery);
//
// The rows come by one parameterised SELECT read row by row (libpq's single-row mode), so
// memory stays flat however many there are. Runs on any thread but the window's.

#include "reader/historian_request.h"
#include "reader/merge.h"
#include "reader/protocol_reader.h"

#include <historian/connection.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace els {

struct HistorianFailure {
    enum class Kind {
        Server,      // the server refused or could not be reached (`server` says how)
        UnknownSite, // the server knows no such site
        NoRows,      // no events of the site in the range
        Cancelled,
        Local, // the merge file could not be written
    } kind = Kind::Server;
    historian::Failure server = historian::Failure::Other;
    QString message; // one Russian line; never the password
};

// Stops a fetch from another thread: at once, also while the server is still answering.
class FetchCancel {
public:
    FetchCancel() = default;
    FetchCancel(const FetchCancel&) = delete;
    FetchCancel& operator=(const FetchCancel&) = delete;
    ~FetchCancel();

    void cancel();
    bool cancelled() const { return cancelled_.load(); }

    // The fetch's connection, to be cancelled on the server; null when it has ended.
    void attach(PGconn* connection);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    PGcancel* server_ = nullptr;
};

struct HistorianFetch {
    std::unique_ptr<MergeFile> file; // set when there is no failure
    qint64 rows = 0;
    std::optional<HistorianFailure> failure;
};

HistorianFetch fetchHistorian(const HistorianRequest& request, const QString& tempDir,
                              const ProgressFn& progress = {}, FetchCancel* cancel = nullptr);

struct HistorianSites {
    QStringList sites; // in alphabetical order
    std::optional<HistorianFailure> failure;
};

// The sites the server knows (talisk.sites), for the open dialog; the request's site and days
// are not used.
HistorianSites listHistorianSites(const HistorianRequest& request);

} // namespace els
