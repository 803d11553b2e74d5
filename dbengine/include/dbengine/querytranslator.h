#pragma once

#include "dbengine/result.h"
#include "dbengine/schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace dbengine {

// One key of an ORDER BY.
struct OrderKey {
    QString field; // canonical field name
    bool descending = false;

    friend bool operator==(const OrderKey&, const OrderKey&) = default;
};

// The query dialect of the two programs, translated into SQLite SQL with every
// literal turned into a bound value. Grammar (keywords without regard to case):
//
//   query     := SELECT columns FROM table [WHERE expr] [ORDER BY key {, key}] [;]
//   columns   := * | field {, field}
//   key       := field [ASC | DESC]
//   expr      := term {OR term}
//   term      := factor {AND factor}
//   factor    := NOT factor | ( expr ) | field compare
//   compare   := op literal | [NOT] LIKE string | IS [NOT] NULL
//   op        := = | <> | < | <= | > | >=
//   literal   := number | -number | string | #mm/dd/yyyy# | #hh:mm# | #hh:mm:ss#
//              | #mm/dd/yyyy hh:mm[:ss]# | TRUE | FALSE
//   string    := '...' ('' for a quote) | "..." ("" for a quote)
//   table, field := name | [name]   (checked against the database's tables and fields)
//
// Like patterns use * (any run), ? (one character), # (one digit), [abc], [!abc],
// [a-z]; Like and comparisons of text fields ignore case (Cyrillic included).
// Literals must suit the field: numbers and TRUE/FALSE for number and Boolean fields,
// strings for Text/Memo, #...# literals for date/time fields. Anything else is an
// error whose message quotes the offending text.
struct TranslatedQuery {
    QString table;             // canonical table name
    QStringList fields;        // canonical field names, in result order (all fields for *)
    bool allFields = true;     // the text said *
    QString where;             // SQL condition with ?1..?n, empty when none
    QString orderBy;           // SQL ORDER BY list, empty when none
    QList<OrderKey> orderKeys; // the same keys as fields, for callers that sort themselves
    QVariantList params;       // values for ?1..?n: qint64, double, QString

    // The whole SELECT as SQLite runs it (for logs and tests).
    QString sql() const;
};

// Condition only (for Recordset::findFirst): expr of the grammar above.
struct TranslatedCriterion {
    QString where;
    QVariantList params;
};

// `tables` is what Database::tables() lists.
Result<TranslatedQuery> translateQuery(QStringView text, const QList<TableDef>& tables);
Result<TranslatedCriterion> translateCriterion(QStringView text, const TableDef& table);

// True when `text` is a SELECT text rather than a table name (starts with the word SELECT).
bool looksLikeSelect(QStringView text);

// The Like matcher the translated SQL calls (as SQL function talisk_like(pattern, value)).
// Case-insensitive. Returns nothing for a malformed pattern (an unclosed "[").
std::optional<bool> likeMatches(QStringView pattern, QStringView value);

} // namespace dbengine
