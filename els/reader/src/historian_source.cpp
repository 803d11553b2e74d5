/*
 * Copies one site's events for a range of days from a PostgreSQL server into a new temporary merge
 * file, and lists the sites the server has. fetchHistorian checks the site, counts the rows, reads
 * the reference names and writes them to the file, then sends the row query, which copyEvents
 * drains row by row inside one local transaction. A step that fails ends the run with a
 * HistorianFailure in the result. FetchCancel is shared with whoever asks for a stop: its flag is
 * polled between steps, and its handle, attached while the connection lives, stops the statement
 * on the server.
 */
#include "reader/historian_source.h"

#include "reader/protocol_schema.h"

#include <historian/schema.h>

#include <dbengine/command.h>
#include <dbengine/database.h>

#include <QByteArray>
#include <QScopeGuard>

#include <string>

namespace els {

using historian::Connection;
using historian::Param;
using historian::ResultPtr;
using Kind = HistorianFailure::Kind;

namespace {

// The flag is looked at after rows 500, 1000 and so on, which stops the copying even when the
// server has already sent its rows.
constexpr qint64 kCancelCheckRows = 500;

// Keeps the library's own failure class beside the text; the other kinds of failure carry Other
// there.
HistorianFailure serverFailure(const historian::ServerError& error) {
    return {Kind::Server, error.failure,
            QStringLiteral("Архив на сервере не прочитан: %1.")
                .arg(QString::fromStdString(error.describe()))};
}

// No full stop is added, unlike in serverFailure, so the message has to bring its own.
HistorianFailure localFailure(const QString& message) {
    return {Kind::Local, historian::Failure::Other,
            QStringLiteral("Архив на сервере не прочитан: %1").arg(message)};
}

HistorianFailure cancelled() {
    return {Kind::Cancelled, historian::Failure::Other,
            QStringLiteral("Чтение архива на сервере прервано.")};
}

// The form 2024-03-05 is read the same way by the server's ::date cast whatever its date style.
std::string iso(const QDate& day) {
    return day.toString(Qt::ISODate).toStdString();
}

// Connected, with a schema of a version this program reads.
std::variant<Connection, HistorianFailure> connect(const HistorianRequest& request) {
    Connection::Extra extra;
    extra.password = request.password.toStdString();
    extra.applicationName = "els";
    auto connection = Connection::open(request.conninfo.toStdString(), extra);
    if (!connection)
        return serverFailure(connection.error());
    if (auto schema = historian::checkSchema(*connection, false); !schema)
        return serverFailure(schema.error());
    return std::move(connection).value();
}

// The view points into the result's memory and is valid only while that result lives. Row 0 is
// enough because single-row mode delivers each row as its own result. NULL is asked for separately
// because PQgetvalue returns an empty string for it too.
std::optional<QByteArrayView> textOf(const PGresult* row, int column) {
    if (PQgetisnull(row, 0, column))
        return std::nullopt;
    return QByteArrayView(PQgetvalue(row, 0, column), PQgetlength(row, 0, column));
}

void bindText(dbengine::Command& insert, int index, std::optional<QByteArrayView> text) {
    if (text)
        insert.bindText(index, *text);
    else
        insert.bindNull(index);
}

// The server sends its numbers as text, so they are parsed here before being stored as integers.
void bindWhole(dbengine::Command& insert, int index, std::optional<QByteArrayView> text) {
    if (text)
        insert.bindInteger(index, text->toLongLong());
    else
        insert.bindNull(index);
}

// The rows of the query sent last, read one by one into the merge file's Protocol.
std::optional<HistorianFailure> copyEvents(Connection& connection, dbengine::Database& merged,
                                           qint64 total, const ProgressFn& progress,
                                           FetchCancel* cancel, qint64& copied) {
    PGconn* conn = connection.handle();
    auto insert = merged.prepareCommand(
        QStringLiteral("INSERT INTO \"%1\" (%2, %3, %4, %5, %6, %7, %8, %9) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(schema::kProtocol, schema::kEventDate, schema::kEventTime, schema::kEvent,
                 schema::kFrame, schema::kDevice, schema::kReference, schema::kDescription,
                 schema::kEventValue));
    if (!insert)
        return localFailure(insert.error().message);
    // One transaction spans all the rows and is committed only after the whole result has arrived
    // without a failure or a cancel.
    auto transaction = merged.transaction();
    if (!transaction)
        return localFailure(transaction.error().message);
    // The first failure is kept while the loop reads on. A later one, such as the server's error
    // after our own cancel, does not replace it.
    std::optional<HistorianFailure> failure;
    int shown = -1;
    for (;;) {
        // A null result marks the end of the statement. Each result is freed at the end of its
        // turn, so the row has to be bound and run within that turn.
        ResultPtr result(PQgetResult(conn));
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK)
            continue; // the end of the rows; the next result is none
        // An error arrives as a result in place of a row. When a cancel was asked for, the
        // server's complaint about the stopped statement is reported as the cancel.
        if (status != PGRES_SINGLE_TUPLE) {
            if (!failure)
                failure = cancel != nullptr && cancel->cancelled()
                              ? cancelled()
                              : serverFailure(connection.errorOf(result.get()));
            continue; // read to the end, so the connection is left clean
        }
        if (failure)
            continue;
        const PGresult* row = result.get();
        // Parameters 1 to 8 follow the column list of the INSERT, and columns 0 to 7 follow the
        // SELECT in fetchHistorian: the three lists have to change together.
        bindText(*insert, 1, textOf(row, 0));
        bindText(*insert, 2, textOf(row, 1));
        bindText(*insert, 3, textOf(row, 2));
        bindWhole(*insert, 4, textOf(row, 3));
        bindWhole(*insert, 5, textOf(row, 4));
        bindWhole(*insert, 6, textOf(row, 5));
        bindText(*insert, 7, textOf(row, 6));
        if (const auto value = textOf(row, 7))
            insert->bindReal(8, value->toDouble());
        else
            insert->bindNull(8);
        if (auto done = insert->run(); !done) {
            // The reason is recorded before the cancel, so the user sees the local error and not a
            // cancel. The cancel itself only spares the server from sending the remaining rows.
            failure = localFailure(done.error().message);
            if (cancel != nullptr)
                cancel->cancel();
            continue;
        }
        ++copied;
        if (cancel != nullptr && copied % kCancelCheckRows == 0 && cancel->cancelled()) {
            failure = cancelled();
            continue;
        }
        if (progress && total > 0) {
            // With 2000 rows counted, row 500 gives 25. The count was a separate statement, so
            // rows added since could push the share past 100; hence the limit.
            const int percent = int(std::min<qint64>(100, copied * 100 / total));
            if (percent != shown)
                progress(shown = percent);
        }
    }
    // Catches a cancel that the loop did not see: a result of 300 rows never reaches the check at
    // row 500.
    if (!failure && cancel != nullptr && cancel->cancelled())
        failure = cancelled();
    if (failure)
        return failure;
    if (auto st = transaction->commit(); !st)
        return localFailure(st.error().message);
    return std::nullopt;
}

} // namespace

FetchCancel::~FetchCancel() {
    attach(nullptr);
}

// The flag is set before the lock is taken, so it counts even with no connection attached. Holding
// the mutex during PQcancel keeps attach from freeing the handle while it is in use.
void FetchCancel::cancel() {
    cancelled_.store(true);
    const std::lock_guard lock(mutex_);
    if (server_ != nullptr) {
        char why[256];
        (void)PQcancel(server_, why, sizeof why); // a query already ended needs none
    }
}

// Frees the handle of the previous connection; null only detaches. PQgetCancel makes an object
// apart from the connection, which lets another thread ask for the stop.
void FetchCancel::attach(PGconn* connection) {
    const std::lock_guard lock(mutex_);
    if (server_ != nullptr)
        PQfreeCancel(server_);
    server_ = connection != nullptr ? PQgetCancel(connection) : nullptr;
}

// Blocks until done. The result holds either a file with its row count, or a failure with a count
// of zero.
HistorianFetch fetchHistorian(const HistorianRequest& request, const QString& tempDir,
                              const ProgressFn& progress, FetchCancel* cancel) {
    HistorianFetch out;
    auto connected = connect(request);
    if (auto* failure = std::get_if<HistorianFailure>(&connected)) {
        out.failure = *failure;
        return out;
    }
    Connection& connection = std::get<Connection>(connected);
    // From here a cancel also stops the statement the server is working on.
    if (cancel != nullptr)
        cancel->attach(connection.handle());
    // Declared after the connection, so it runs before the connection is closed. A cancel that
    // comes later only sets the flag.
    const auto detach = qScopeGuard([cancel] {
        if (cancel != nullptr)
            cancel->attach(nullptr);
    });
    const auto isCancelled = [cancel] { return cancel != nullptr && cancel->cancelled(); };
    // A failure of a statement that a cancel stopped is the cancel.
    const auto failed = [&](const historian::ServerError& error) {
        return isCancelled() ? cancelled() : serverFailure(error);
    };
    // These are $1, $2 and $3 of the queries below. BETWEEN includes both ends, so equal dates
    // read one day.
    const std::vector<Param> range{request.site.toStdString(), iso(request.from), iso(request.to)};
    if (isCancelled()) {
        out.failure = cancelled();
        return out;
    }
    // Asked first so that a site the server does not have is told apart from a known site without
    // events.
    auto known = connection.exec("SELECT 1 FROM talisk.sites WHERE site = $1", {range[0]});
    if (!known) {
        out.failure = failed(known.error());
        return out;
    }
    if (PQntuples(known->get()) == 0) {
        out.failure = {Kind::UnknownSite, historian::Failure::Other,
                       QStringLiteral("Площадка \"%1\" на сервере не известна.").arg(request.site)};
        return out;
    }
    if (isCancelled()) {
        out.failure = cancelled();
        return out;
    }
    auto counted = connection.exec("SELECT count(*) FROM talisk.events "
                                   "WHERE site = $1 AND day BETWEEN $2::date AND $3::date",
                                   range);
    if (!counted) {
        out.failure = failed(counted.error());
        return out;
    }
    // An aggregate without GROUP BY returns exactly one row, so row 0 is there to read.
    const qint64 total = QByteArray(PQgetvalue(counted->get(), 0, 0)).toLongLong();
    if (total == 0) {
        out.failure = {Kind::NoRows, historian::Failure::Other,
                       QStringLiteral("На сервере нет событий площадки \"%1\" за %2.")
                           .arg(request.site, historianDaysText(request))};
        return out;
    }
    if (isCancelled()) {
        out.failure = cancelled();
        return out;
    }
    // The References of each day, as its file last had them, a day after another.
    auto names = connection.exec("SELECT day, pos, description FROM talisk.reference_names "
                                 "WHERE site = $1 AND day BETWEEN $2::date AND $3::date "
                                 "ORDER BY day, pos",
                                 range);
    if (!names) {
        out.failure = failed(names.error());
        return out;
    }
    // One list per day: rows of days 1, 1, 2 give lists of two and one. This relies on ORDER BY
    // day, and the order of the lists matters, as writeMergedReferences lets a later description
    // replace an earlier one for the same position.
    QList<QList<ReferenceInfo>> references;
    QByteArray lastDay;
    for (int i = 0; i < PQntuples(names->get()); ++i) {
        const QByteArray day(PQgetvalue(names->get(), i, 0));
        if (references.isEmpty() || day != lastDay)
            references.append(QList<ReferenceInfo>());
        lastDay = day;
        ReferenceInfo info;
        info.pos = QByteArray(PQgetvalue(names->get(), i, 1)).toInt();
        info.description = QString::fromUtf8(PQgetvalue(names->get(), i, 2));
        // The colour follows the place within the day, taken before the append, so each day starts
        // again from 0.
        info.colorIndex = referenceColorIndex(references.last().size());
        references.last().append(info);
    }

    // Declared before `file`, so on a return it would be destroyed after it. MergeFile's
    // destructor needs the database closed already, which is why the failure paths below reset it
    // first.
    std::optional<dbengine::Database> merged;
    auto file = MergeFile::create(tempDir, &merged);
    if (!file) {
        out.failure = localFailure(file.error().message);
        return out;
    }
    if (auto st = writeMergedReferences(*merged, references); !st) {
        merged.reset();
        out.failure = localFailure(st.error().message);
        return out;
    }
    // Day by day, each day in the order of its file's rows, as the merge of the day files.
    const char* select =
        "SELECT to_char(event_date, 'YYYY-MM-DD'), to_char(event_time, 'HH24:MI:SS'), event, "
        "frame, device, reference, description, value::float8 FROM talisk.events "
        "WHERE site = $1 AND day BETWEEN $2::date AND $3::date ORDER BY day, seq";
    // These pointers borrow from `range`, which has to stay unchanged until the query is sent.
    const char* values[3] = {range[0]->c_str(), range[1]->c_str(), range[2]->c_str()};
    // The final 0 asks for text results, which copyEvents parses. Single-row mode has to be set
    // right after sending and before the first result is read; without it libpq would gather the
    // whole result in memory.
    if (PQsendQueryParams(connection.handle(), select, 3, nullptr, values, nullptr, nullptr, 0) !=
            1 ||
        PQsetSingleRowMode(connection.handle()) != 1) {
        merged.reset();
        out.failure = serverFailure(connection.errorOf(nullptr));
        return out;
    }
    if (isCancelled())
        cancel->cancel(); // asked for before the statement was on its way
    auto failure = copyEvents(connection, *merged, total, progress, cancel, out.rows);
    merged.reset(); // closed before the file may go
    if (failure) {
        out.failure = failure;
        out.rows = 0;
        return out;
    }
    // Ownership passes to the caller. On the failure paths the file stays local and is deleted on
    // return.
    out.file = std::move(file).value();
    return out;
}

// Uses only the connection string and password of the request; the site and days are ignored. An
// empty list without a failure means the server has no sites.
HistorianSites listHistorianSites(const HistorianRequest& request) {
    HistorianSites out;
    auto connected = connect(request);
    if (auto* failure = std::get_if<HistorianFailure>(&connected)) {
        out.failure = *failure;
        return out;
    }
    auto rows = std::get<Connection>(connected).exec("SELECT site FROM talisk.sites ORDER BY site");
    if (!rows) {
        out.failure = serverFailure(rows.error());
        return out;
    }
    for (int i = 0; i < PQntuples(rows->get()); ++i)
        out.sites.append(QString::fromUtf8(PQgetvalue(rows->get(), i, 0)));
    return out;
}

} // namespace els
