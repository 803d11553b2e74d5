#pragma once

// Sending day files to the historian, exactly once: a row's identity on the server is
// (site, day, seq = its row key in the day file). Each transaction locks the site's row,
// reads how far the server has the day (the largest seq there), streams the rows after it
// through COPY and commits them together, so what the server holds is always the file's first
// rows, whatever breaks when. A resend of rows already there is skipped on the key.

#include "day_file.h"

#include <historian/connection.h>

#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace forward {

struct DayOutcome {
    qint64 sent = 0;
    std::optional<DayFileProblem> file;
    std::optional<historian::ServerError> server;
};

class Forwarder {
public:
    // Rows per transaction, and per read of the day file (no read snapshot is held longer).
    static constexpr qint64 kTransactionRows = 200000;
    static constexpr qint64 kPieceRows = 10000;

    Forwarder(historian::Connection& connection, std::string machineId);

    // Records this machine as the site's on first use. A site recorded for another machine is
    // refused (Failure::Rights) unless `takeOver` hands it to this one.
    historian::Expected<bool> claimSite(const std::string& site, bool takeOver);

    // Sends the rows of the day file at `path` that the server does not have yet, and its
    // references when they changed.
    DayOutcome syncDay(const std::string& site, const QString& path, const QDate& day);

private:
    struct Sent {
        qint64 rows = 0;
        qint64 lastSeq = 0;
    };
    using Step = std::variant<Sent, DayFileProblem, historian::ServerError>;
    Step sendTransaction(DayFile& file, const std::string& site, const QDate& day,
                         const CopyBuffer* references, bool skipConflicts);
    historian::Expected<bool> copyIn(const std::string& sql, const CopyBuffer& data);
    historian::Expected<bool> put(const CopyBuffer& data);
    historian::Expected<bool> endCopy(const char* failure);

    struct Known {
        qint64 seq = 0;
        std::string references;
    };

    historian::Connection& pg_;
    std::string machineId_;
    std::map<std::pair<std::string, qint64>, Known> known_; // by site and Julian day
    std::set<int> partitions_;                              // months known to exist
    qint64 attemptedFrom_ = 0; // the seq the last transaction sent from
};

// The text of a date as the server takes it.
std::string isoDate(const QDate& day);

} // namespace forward
