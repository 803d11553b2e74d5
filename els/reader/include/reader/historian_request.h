#pragma once

// Which rows of the central historian the viewer opens: a connection, a site and a range of
// days, as the command line names them (`--db CONNINFO --site NAME --from YYYY-MM-DD
// [--to YYYY-MM-DD]`) or the open-from-archive dialog asks for them.

#include <dbengine/result.h>

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace els {

struct HistorianRequest {
    QString conninfo; // a libpq connection string or URI; empty: libpq's defaults
    QString password; // typed for this connection only; empty: the string's or libpq's own
    QString site;
    QDate from;
    QDate to; // from <= to
};

// Takes "--db", "--site", "--from" and "--to" with their values out of `arguments` (at any
// place, also as "--db=VALUE"). None of them: no request. An error (code QuerySyntax, one
// Russian line) for a missing value, a key given twice, a bad date, "--to" before "--from",
// or keys without "--db" or "--db" without "--site" and "--from".
dbengine::Result<std::optional<HistorianRequest>> takeHistorianRequest(QStringList& arguments);

// Whether `key` is one of the keys above that take a value.
bool isHistorianKey(QStringView key);

// Protocol files and the historian named together: what the command says.
QString filesWithServerMessage(const QString& file);

// What a build without the network parts says to "--db".
QString serverNotBuiltMessage();

// "14.02.2009", or "14.02.2009 - 15.02.2009" for several days: the date text of the rows.
QString historianDaysText(const HistorianRequest& request);

} // namespace els
