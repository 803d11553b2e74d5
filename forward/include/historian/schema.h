#pragma once

// The central historian's tables on PostgreSQL, the contract with integrators and readers:
//
//   talisk.events(site, day, seq, event_date, event_time, event, frame, device, reference,
//                 description, value)  PRIMARY KEY (site, day, seq), a partition per month of day
//   talisk.events_ts                   the same rows with one timestamp column ts
//   talisk.reference_names(site, day, pos, description, visible)  PRIMARY KEY (site, day, pos)
//   talisk.sites(site, machine_id, first_seen, last_seen)
//   talisk.meta(key, value)            "schema_version"
//
// `day` is the day of the protocol file a row comes from, `seq` the row's place (row key) in
// that file, so (site, day, seq) names one logged row for ever.

#include "historian/connection.h"

#include <QDate>

#include <optional>
#include <string>

namespace historian {

inline constexpr int kSchemaVersion = 1;

namespace names {
inline constexpr const char* kSchema = "talisk";
inline constexpr const char* kEvents = "talisk.events";
inline constexpr const char* kReferenceNames = "talisk.reference_names";
inline constexpr const char* kSchemaVersionKey = "schema_version";
// The columns of talisk.events in table order, as COPY takes them.
inline constexpr const char* kEventColumns =
    "site, day, seq, event_date, event_time, event, frame, device, reference, description, value";
inline constexpr int kEventColumnCount = 11;
inline constexpr const char* kReferenceColumns = "site, day, pos, description, visible";
inline constexpr int kReferenceColumnCount = 5;
} // namespace names

// The version the server's schema records: nothing when there is no historian schema yet;
// NewerSchema when it is newer than this program knows, Rights when it may not be read.
Expected<std::optional<int>> readSchemaVersion(Connection& connection);

// Checks that the server's schema is one this program knows (see readSchemaVersion). With
// `createWhenMissing` a database without the schema gets it (one transaction, safe against a
// second forwarder doing the same); otherwise a missing schema is an error of its own
// (Failure::Other).
Expected<int> checkSchema(Connection& connection, bool createWhenMissing);

// The partition of talisk.events holding the month of `day`, created when it is missing.
// Its name is built from the date alone ("events_2027_01").
Expected<bool> ensureMonthPartition(Connection& connection, const QDate& day);

// The partition's name for the month of `day`, unquoted.
std::string monthPartitionName(const QDate& day);

} // namespace historian
