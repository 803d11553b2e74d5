/*
 * Brings the server up to date with one day file at a time, using binary COPY in transactions of
 * at most kTransactionRows rows. claimSite() records which machine owns a site, and
 * sendTransaction() checks that again under a row lock before it writes. The place to resume from
 * is read from the server in each transaction; known_ only remembers the last commit so that an
 * unchanged file costs no query. File problems and server errors travel separately up to
 * syncDay(), because the caller goes on with other days after the first but drops the session
 * after the second.
 */
#include "forwarder.h"

#include <historian/schema.h>

#include <algorithm>

namespace forward {

using historian::Expected;
using historian::Failure;
using historian::ServerError;

namespace {

// Data goes to the server in pieces of this size.
constexpr std::size_t kPutBytes = 256 * 1024;

constexpr const char* kUniqueViolation = "23505";

// The names go into the statement unquoted, so they must be constants of the program, as they are
// at each call here.
std::string copySql(const char* table, const char* columns) {
    return std::string("COPY ") + table + " (" + columns + ") FROM STDIN (FORMAT binary)";
}

} // namespace

std::string isoDate(const QDate& day) {
    return day.toString(Qt::ISODate).toStdString();
}

Forwarder::Forwarder(historian::Connection& connection, std::string machineId)
    : pg_(connection), machineId_(std::move(machineId)) {}

// True only when the site was taken from another machine; a new site and one already owned by this
// machine both give false.
Expected<bool> Forwarder::claimSite(const std::string& site, bool takeOver) {
    auto tx = historian::Transaction::begin(pg_);
    if (!tx)
        return tx.error();
    // Inserting first guarantees that the row exists, so the locking SELECT has a row to return
    // even for a new site. If the row was there, its recorded owner is left as it is.
    if (auto done = pg_.run("INSERT INTO talisk.sites (site, machine_id) VALUES ($1, $2) "
                            "ON CONFLICT (site) DO NOTHING",
                            {site, machineId_});
        !done)
        return done.error();
    auto owner = pg_.exec("SELECT machine_id FROM talisk.sites WHERE site = $1 FOR UPDATE", {site});
    if (!owner)
        return owner.error();
    const std::string recorded = PQgetvalue(owner->get(), 0, 0);
    if (recorded != machineId_) {
        if (!takeOver)
            return ServerError{Failure::Rights,
                               {},
                               "площадку \"" + site + "\" ведёт другой компьютер (machine-id " +
                                   recorded + "); если он заменён этим, запустите с --take-over"};
        if (auto done = pg_.run("UPDATE talisk.sites SET machine_id = $2, last_seen = now() "
                                "WHERE site = $1",
                                {site, machineId_});
            !done)
            return done.error();
    }
    if (auto done = tx->commit(); !done)
        return done.error();
    return recorded != machineId_;
}

// Reads the file first and turns to the server only when the references differ from those last
// committed or there is a row after the last one sent. It then repeats transactions until one
// comes back short. An outcome with neither problem nor error means the day is up to date as far
// as it was read.
DayOutcome Forwarder::syncDay(const std::string& site, const QString& path, const QDate& day) {
    DayOutcome outcome;
    auto opened = DayFile::open(path);
    if (auto* problem = std::get_if<DayFileProblem>(&opened)) {
        outcome.file = *problem;
        return outcome;
    }
    DayFile& file = std::get<DayFile>(opened);
    const QByteArray siteUtf8 = QByteArray::fromStdString(site);

    CopyBuffer references;
    auto listed = file.appendReferences(references, siteUtf8, day);
    if (auto* problem = std::get_if<DayFileProblem>(&listed)) {
        outcome.file = *problem;
        return outcome;
    }
    // Finished before the comparison below, because known_ stores the finished bytes.
    references.finish();

    const std::pair<std::string, qint64> key{site, day.toJulianDay()};
    auto known = known_.find(key);
    bool referencesChanged = known == known_.end() || known->second.references != references.data();
    if (!referencesChanged) {
        // Nothing new in the file: the server is not asked at all.
        auto more = file.hasRowAfter(known->second.seq);
        if (auto* problem = std::get_if<DayFileProblem>(&more)) {
            outcome.file = *problem;
            return outcome;
        }
        if (!std::get<bool>(more))
            return outcome;
    }

    // Numbers the months without gaps or clashes: December 2008 gives 24108 and January 2009 gives
    // 24109.
    const int month = day.year() * 12 + day.month();
    if (!partitions_.contains(month)) {
        auto made = historian::ensureMonthPartition(pg_, day);
        if (!made) {
            outcome.server = made.error();
            return outcome;
        }
        // Remembered only after success, so a failed attempt is made again next time.
        partitions_.insert(month);
    }

    bool skipConflicts = false;
    for (;;) {
        Step step = sendTransaction(file, site, day, referencesChanged ? &references : nullptr,
                                    skipConflicts);
        if (auto* error = std::get_if<ServerError>(&step)) {
            // Rows already there (written by another writer of the same key): sent again,
            // skipping those.
            if (error->sqlState == kUniqueViolation && !skipConflicts) {
                // One retry per transaction: a second violation while skipping is returned as a
                // server error, so the loop cannot go round for ever.
                skipConflicts = true;
                continue;
            }
            outcome.server = *error;
            return outcome;
        }
        if (auto* problem = std::get_if<DayFileProblem>(&step)) {
            outcome.file = *problem;
            return outcome;
        }
        const Sent sent = std::get<Sent>(step);
        // Counts the rows read from the file and committed, including those the conflict clause
        // left out as already present.
        outcome.sent += sent.rows;
        // Written only after the commit. A failed transaction leaves the old entry, and the next
        // call looks at the same rows again.
        known_[key] = Known{sent.lastSeq, references.data()};
        // The references went with the transaction just committed; the day's further transactions
        // carry rows only.
        referencesChanged = false;
        skipConflicts = false;
        // A short transaction means the file's end was reached. If the new rows fill a transaction
        // exactly, one more runs, sends none and ends the loop.
        if (sent.rows < kTransactionRows)
            return outcome;
    }
}

// One transaction: lock the site, find the server's last row, check the file against it, replace
// the references if given, copy the rows, commit. On an early return nothing has been committed.
// While a COPY is open the connection takes no other statement, so each one is ended before the
// next query.
Forwarder::Step Forwarder::sendTransaction(DayFile& file, const std::string& site, const QDate& day,
                                           const CopyBuffer* references, bool skipConflicts) {
    const std::string dayText = isoDate(day);
    auto tx = historian::Transaction::begin(pg_);
    if (!tx)
        return tx.error();
    // The site's row serialises the forwarders of one site and says whose it is now.
    auto owner = pg_.exec("SELECT machine_id FROM talisk.sites WHERE site = $1 FOR UPDATE", {site});
    if (!owner)
        return owner.error();
    // The count is tested first, as there is no value to read when the site's row is gone.
    if (PQntuples(owner->get()) == 0 || PQgetvalue(owner->get(), 0, 0) != machineId_)
        return ServerError{
            Failure::Rights, {}, "площадку \"" + site + "\" передали другому компьютеру"};
    auto progress = pg_.exec("SELECT coalesce(max(seq), 0) FROM talisk.events "
                             "WHERE site = $1 AND day = $2",
                             {site, dayText});
    if (!progress)
        return progress.error();
    // Zero when the server has no row of the day, so reading starts after key 0.
    qint64 serverSeq = std::strtoll(PQgetvalue(progress->get(), 0, 0), nullptr, 10);
    // Sent again after meeting rows of another writer: from where the failed try began, as
    // those rows may lie above rows still missing.
    if (skipConflicts)
        serverSeq = std::min(serverSeq, attemptedFrom_);
    // Valid only for the retry that follows at once for the same day. For example, a try starts
    // from 100 and meets another writer's row 150: the maximum is now 150, but the retry goes back
    // to 100 and so still sends 101 to 149.
    attemptedFrom_ = serverSeq;
    const QByteArray siteUtf8 = QByteArray::fromStdString(site);
    // With 500 on the server the question is whether a row follows 499, which row 500 itself
    // satisfies; a file ending at 480 fails.
    if (serverSeq > 0) {
        // The file must still hold the server's last row of the day. A shorter one has been
        // replaced (the process manager sets a damaged day file aside and starts the day
        // afresh): its first rows share their keys with rows already sent and cannot be told
        // apart; they are not sent, and that is said.
        auto held = file.hasRowAfter(serverSeq - 1);
        if (auto* problem = std::get_if<DayFileProblem>(&held))
            return *problem;
        if (!std::get<bool>(held))
            return DayFileProblem{
                DayFileProblem::Kind::Unreadable,
                QStringLiteral("%1: в файле меньше записей, чем сервер уже принял за этот день "
                               "(%2): файл заменён; записи с номерами до %2 не отправляются")
                    .arg(file.path())
                    .arg(serverSeq)};
    }

    // The whole list is replaced, so names dropped from the file go too. Deletion and copy commit
    // together, and readers never see the day without its list.
    if (references != nullptr) {
        if (auto done = pg_.run("DELETE FROM talisk.reference_names WHERE site = $1 AND day = $2",
                                {site, dayText});
            !done)
            return done.error();
        if (auto done = copyIn(
                copySql(historian::names::kReferenceNames, historian::names::kReferenceColumns),
                *references);
            !done)
            return done.error();
    }

    const char* target = historian::names::kEvents;
    // COPY has no way to skip conflicts, so the rows go through a temporary table. LIKE alone
    // copies no unique index, so duplicates load without error, and dropping it at commit frees
    // the name for a later transaction on this connection.
    if (skipConflicts) {
        if (auto done = pg_.run("CREATE TEMP TABLE forward_rows (LIKE talisk.events) "
                                "ON COMMIT DROP");
            !done)
            return done.error();
        target = "pg_temp.forward_rows";
    }
    if (auto started = pg_.exec(copySql(target, historian::names::kEventColumns).c_str()); !started)
        return started.error();

    CopyBuffer data;
    // Starts at the server's position, so a transaction without rows still returns the right place
    // for known_.
    Sent sent{0, serverSeq};
    std::optional<ServerError> putError;
    while (sent.rows < kTransactionRows) {
        const qint64 limit = std::min(kPieceRows, kTransactionRows - sent.rows);
        auto rows = file.appendRows(data, siteUtf8, day, sent.lastSeq, limit, [&](qint64 seq) {
            // Row keys may have gaps, so the next piece starts after the last key seen, not after
            // a count of rows.
            sent.lastSeq = seq;
            // The callback cannot stop appendRows(), so the first send error is kept and the rest
            // of the piece is discarded unsent. What is below kPutBytes stays in the buffer for
            // the next piece.
            if (data.size() >= kPutBytes && !putError) {
                if (auto done = put(data); !done)
                    putError = done.error();
                data.clear();
            }
        });
        // Looked at before the file's result, so a lost connection is not mistaken for a file
        // problem.
        if (putError)
            break;
        if (auto* problem = std::get_if<DayFileProblem>(&rows)) {
            (void)endCopy("day file unreadable");
            return *problem;
        }
        sent.rows += std::get<qint64>(rows);
        // Fewer rows than asked for means the file has no more at present.
        if (std::get<qint64>(rows) < limit)
            break;
    }
    if (putError) {
        (void)endCopy("send failed");
        return *putError;
    }
    // The remainder goes out before endCopy(); a small backlog is sent entirely here.
    data.finish();
    if (auto done = put(data); !done)
        return done.error();
    if (auto done = endCopy(nullptr); !done)
        return done.error();

    if (skipConflicts) {
        if (auto done = pg_.run("INSERT INTO talisk.events SELECT * FROM pg_temp.forward_rows "
                                "ON CONFLICT DO NOTHING");
            !done)
            return done.error();
    }
    if (auto done = pg_.run("UPDATE talisk.sites SET last_seen = now() WHERE site = $1", {site});
        !done)
        return done.error();
    if (auto done = tx->commit(); !done)
        return done.error();
    return sent;
}

Expected<bool> Forwarder::copyIn(const std::string& sql, const CopyBuffer& data) {
    if (auto started = pg_.exec(sql.c_str()); !started)
        return started.error();
    if (auto done = put(data); !done)
        return done.error();
    return endCopy(nullptr);
}

// Success means only that libpq took the data. Errors in the rows, such as a duplicate key, come
// from the server and surface in endCopy().
Expected<bool> Forwarder::put(const CopyBuffer& data) {
    if (data.size() > 0 &&
        PQputCopyData(pg_.handle(), data.data().data(), static_cast<int>(data.size())) != 1)
        return pg_.errorOf(nullptr);
    return true;
}

// With null the COPY is completed; with a text the server is told to fail it, and the resulting
// error comes back from here, which is why the callers that abort ignore it.
Expected<bool> Forwarder::endCopy(const char* failure) {
    if (PQputCopyEnd(pg_.handle(), failure) != 1)
        return pg_.errorOf(nullptr);
    std::optional<ServerError> error;
    // Results must be read until null, or the connection would still count as busy for the next
    // statement. The first error is the one kept.
    while (PGresult* raw = PQgetResult(pg_.handle())) {
        historian::ResultPtr result(raw);
        if (PQresultStatus(raw) != PGRES_COMMAND_OK && !error)
            error = pg_.errorOf(raw);
    }
    if (error)
        return *error;
    return true;
}

} // namespace forward
