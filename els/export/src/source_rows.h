#pragma once

// The rows an export copies: the viewer's query run afresh on its database, read forward in
// the query's order, each field in its stored form.

#include "export/exporter.h"

#include <reader/protocol_row.h>

#include <dbengine/database.h>
#include <dbengine/result.h>
#include <dbengine/rowcursor.h>

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace els::exports {

// One source row. Texts are UTF-8 and valid until the next row is read.
struct SourceRow {
    std::optional<qint64> julianDay; // EventDate
    std::optional<int> secondOfDay;  // EventTime
    QByteArrayView dateText;         // the two as stored; empty when null
    QByteArrayView timeText;
    std::optional<QByteArrayView> event;
    std::optional<int> reference;
    std::optional<QByteArrayView> description; // also empty when the source has no such field
    std::optional<double> value;
};

// What is known of the rows before they are written.
struct SourceSummary {
    qint64 rows = 0; // for the progress; 0 when not counted
    // Reference numbers of the value-saving events, ascending: the Excel sheet's value columns.
    QList<int> valueReferences;
};

// How a run gives its rows.
enum class RunOrder {
    // As they were written, each row checked against the query's order: a protocol is
    // mostly written in time order, and reading it so needs no sort. The first row out of
    // the query's order ends the run (wentOutOfOrder()). Several days are read one after
    // another, as their merged file holds them.
    Written,
    Sorted, // in the query's order, sorted by the engine; one file only
};

class SourceRows {
public:
    static dbengine::Result<SourceRows> open(const ExportSource& source);

    // The number of rows of the query, counted by the engine.
    dbengine::Result<qint64> count();
    // The references whose values the rows log, found by the engine.
    dbengine::Result<QList<int>> valueReferences();

    // Starts a run; next() then gives its rows.
    dbengine::Status start(RunOrder order);
    // True with a row, false at the end.
    dbengine::Result<bool> next(SourceRow& row);
    // The run in written order ended at a row out of the query's order: start a sorted one.
    bool wentOutOfOrder() const { return outOfOrder_; }

private:
    SourceRows(const ExportSource& source, QStringList paths, dbengine::Database first)
        : source_(source), paths_(std::move(paths)), db_(std::move(first)) {}
    // The file of part `part`, opened when another part was open.
    dbengine::Result<dbengine::Database*> database(qsizetype part);
    // The cursor of the run over the present part.
    dbengine::Status openCursor();
    dbengine::Result<bool> read(SourceRow& row);
    // Whether the present row, read into `row`, comes after the one before in the query's
    // order, noting its keys; false also for keys this check does not compare (texts sort
    // without case).
    bool followsInOrder(const SourceRow& row);
    dbengine::Error readFailed(const QString& path, const dbengine::Error& error) const;

    ExportSource source_;
    QStringList paths_; // the one file, or the days
    qsizetype part_ = 0;
    std::optional<dbengine::Database> db_; // the file of part openPart_
    qsizetype openPart_ = 0;
    RunOrder order_ = RunOrder::Written;
    std::optional<dbengine::RowCursor> cursor_;
    qint64 record_ = 0;   // in the present file, for messages
    qint64 rowsRead_ = 0; // of the run
    ProtocolColumns columns_;
    std::optional<ProtocolRowDecoder> decoder_; // reads the rows of cursor_

    // Keys of the query's ORDER BY, and the last row's values of them.
    struct Key {
        int column = -1;
        bool descending = false;
        dbengine::StoredKind kind = dbengine::StoredKind::Null;
        double number = 0;
        QByteArray text;
    };
    QList<Key> keys_;
    bool checkingOrder_ = false;
    bool outOfOrder_ = false;
};

// A value as the instrument showed it: a single-precision reading is widened through its
// shortest decimal form (21.3, not 21.299999237060547); other values stay as they are.
double shownValue(double value);

} // namespace els::exports
