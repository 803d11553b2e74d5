/*
 * Finds out which version of the talisk schema a database holds, creates the schema when it is
 * missing, and adds the monthly partitions of talisk.events. checkSchema reads the version and
 * hands over to createSchema only when there is none and the caller allows it. An event row needs
 * the partition of its month to exist, which ensureMonthPartition sees to, as no default partition
 * is created here. Both creators run their DDL in a transaction under the same advisory lock, and
 * a failed step is returned as the error side of Expected.
 */
#include "historian/schema.h"

#include <cstdio>

namespace historian {

namespace {

// Taken while the schema or a partition is created, so two forwarders starting at once do
// not both try (the key is any constant of this program's own).
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7465727301)";

// Version 1 of the schema, created in one transaction.
constexpr const char* kCreateStatements[] = {
    "CREATE SCHEMA IF NOT EXISTS talisk",
    "CREATE TABLE talisk.meta (key text PRIMARY KEY, value text)",
    "CREATE TABLE talisk.sites (site text PRIMARY KEY, machine_id text NOT NULL, "
    "first_seen timestamptz NOT NULL DEFAULT now(), last_seen timestamptz NOT NULL DEFAULT now())",
    "CREATE TABLE talisk.events (site text NOT NULL, day date NOT NULL, seq bigint NOT NULL, "
    "event_date date, event_time time, event text, frame smallint, device smallint, "
    "reference smallint, description text, value real, PRIMARY KEY (site, day, seq)) "
    "PARTITION BY RANGE (day)",
    "CREATE VIEW talisk.events_ts AS SELECT e.*, e.event_date + e.event_time AS ts "
    "FROM talisk.events e",
    "CREATE TABLE talisk.reference_names (site text NOT NULL, day date NOT NULL, "
    "pos smallint NOT NULL, description text, visible boolean, PRIMARY KEY (site, day, pos))",
};

Expected<int> createSchema(Connection& connection) {
    auto tx = Transaction::begin(connection);
    if (!tx)
        return tx.error();
    // The lock belongs to the transaction, so it must be taken after begin; PostgreSQL frees it at
    // commit or rollback.
    if (auto locked = connection.run(kSchemaLock); !locked)
        return locked.error();
    // Another forwarder may have made it while this one waited for the lock.
    auto version = readSchemaVersion(connection);
    if (!version)
        return version.error();
    if (*version)
        return **version;
    // DDL is transactional in PostgreSQL: a failed statement aborts the transaction, and the
    // tables made before it do not stay.
    for (const char* statement : kCreateStatements) {
        if (auto done = connection.run(statement); !done)
            return done.error();
    }
    // Written in the same transaction as the tables, so other connections see both or neither.
    if (auto done = connection.run("INSERT INTO talisk.meta (key, value) VALUES ($1, $2)",
                                   {names::kSchemaVersionKey, std::to_string(kSchemaVersion)});
        !done)
        return done.error();
    if (auto done = tx->commit(); !done)
        return done.error();
    return kSchemaVersion;
}

} // namespace

// An empty optional means no schema. A version newer than kSchemaVersion is an error, while an
// older one is returned as it is for the caller to judge.
Expected<std::optional<int>> readSchemaVersion(Connection& connection) {
    // to_regclass gives null for an unknown table where a plain SELECT would fail, and a failed
    // statement would abort the transaction in which createSchema calls this.
    auto exists = connection.exec("SELECT to_regclass('talisk.meta') IS NOT NULL");
    if (!exists)
        return exists.error();
    if (std::string_view(PQgetvalue(exists->get(), 0, 0)) != "t")
        return std::optional<int>();
    auto row =
        connection.exec("SELECT value FROM talisk.meta WHERE key = $1", {names::kSchemaVersionKey});
    if (!row)
        return row.error();
    if (PQntuples(row->get()) == 0 || PQgetisnull(row->get(), 0, 0))
        return std::optional<int>();
    const int version = std::atoi(PQgetvalue(row->get(), 0, 0));
    if (version > kSchemaVersion)
        return ServerError{Failure::NewerSchema,
                           {},
                           "версия схемы talisk " + std::to_string(version) +
                               ", программа знает версию " + std::to_string(kSchemaVersion)};
    return std::optional<int>(version);
}

Expected<int> checkSchema(Connection& connection, bool createWhenMissing) {
    auto version = readSchemaVersion(connection);
    if (!version)
        return version.error();
    // Tests the optional, not the number in it: a stored version 0 still counts as a schema.
    if (!*version) {
        if (createWhenMissing)
            return createSchema(connection);
        return ServerError{Failure::Other, {}, "в базе данных нет схемы talisk"};
    }
    return **version;
}

std::string monthPartitionName(const QDate& day) {
    char name[32];
    std::snprintf(name, sizeof name, "events_%04d_%02d", day.year(), day.month());
    return name;
}

// Returns false when the partition was already there, and true once the creation has run, even if
// another forwarder made the table during the wait for the lock: IF NOT EXISTS then succeeds
// without doing anything.
Expected<bool> ensureMonthPartition(Connection& connection, const QDate& day) {
    const std::string name = monthPartitionName(day);
    // The lower bound of a range partition is included and the upper one is not, so neighbouring
    // months meet without gap or overlap: 17 December 2024 gives events_2024_12, from 2024-12-01
    // to 2025-01-01.
    const QDate first(day.year(), day.month(), 1);
    auto known = connection.exec("SELECT to_regclass($1) IS NOT NULL",
                                 {std::string(names::kSchema) + "." + name});
    if (!known)
        return known.error();
    if (std::string_view(PQgetvalue(known->get(), 0, 0)) == "t")
        return false;
    // DDL takes no parameters: the name and the bounds are made from the date alone and
    // quoted by libpq all the same.
    const std::string sql =
        "CREATE TABLE IF NOT EXISTS talisk." + connection.quoteIdentifier(name) +
        " PARTITION OF talisk.events " + "FOR VALUES FROM (" +
        connection.quoteLiteral(first.toString(Qt::ISODate).toStdString()) + ") TO (" +
        connection.quoteLiteral(first.addMonths(1).toString(Qt::ISODate).toStdString()) + ")";
    auto tx = Transaction::begin(connection);
    if (!tx)
        return tx.error();
    if (auto locked = connection.run(kSchemaLock); !locked)
        return locked.error();
    if (auto done = connection.run(sql.c_str()); !done)
        return done.error();
    if (auto done = tx->commit(); !done)
        return done.error();
    return true;
}

} // namespace historian
