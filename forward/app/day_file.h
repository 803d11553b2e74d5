#pragma once

// One protocol day file as the forwarder reads it: only read, in short pieces by row key,
// so the process manager goes on writing it and its checkpoints are never held up.

#include "copy_buffer.h"

#include <dbengine/database.h>
#include <reader/protocol_row.h>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>
#include <variant>

namespace forward {

struct DayFileProblem {
    enum class Kind {
        Empty,      // nothing in the file yet: it is still being made
        Unreadable, // damaged, of another kind, or unreadable
    } kind = Kind::Unreadable;
    QString message; // names the file
};

class DayFile {
public:
    static std::variant<DayFile, DayFileProblem> open(const QString& path);

    const QString& path() const { return path_; }

    // Rows of "Protocol" after the row `afterSeq`, at most `limit`, each appended to `out` as a
    // row of talisk.events for `site` and `day`; `onRow(seq)` follows each. Returns the number
    // of rows, or the problem.
    template <typename OnRow>
    std::variant<qint64, DayFileProblem> appendRows(CopyBuffer& out, QByteArrayView site,
                                                    const QDate& day, qint64 afterSeq, qint64 limit,
                                                    OnRow&& onRow);

    // Whether "Protocol" holds a row after the row `afterSeq`, or the problem.
    std::variant<bool, DayFileProblem> hasRowAfter(qint64 afterSeq);

    // The "References" table as rows of talisk.reference_names, and their count (0 when the
    // file has none), or the problem.
    std::variant<int, DayFileProblem> appendReferences(CopyBuffer& out, QByteArrayView site,
                                                       const QDate& day);

    // Number of rows of "Protocol", or the problem.
    std::variant<qint64, DayFileProblem> rowCount();

private:
    explicit DayFile(dbengine::Database db, QString path);
    DayFileProblem problem(const dbengine::Error& error) const;
    // Any field the file lacks (-1) is sent as null.
    static void appendRow(CopyBuffer& out, QByteArrayView site, qint64 julianDay,
                          const dbengine::RowCursor& cursor, const els::ProtocolColumns& c,
                          qint64 seq);

    dbengine::Database db_;
    QString path_;
    QString valueField_;
};

template <typename OnRow>
std::variant<qint64, DayFileProblem> DayFile::appendRows(CopyBuffer& out, QByteArrayView site,
                                                         const QDate& day, qint64 afterSeq,
                                                         qint64 limit, OnRow&& onRow) {
    auto cursor = db_.openCursorAfterKey(u"Protocol", afterSeq, limit);
    if (!cursor)
        return problem(cursor.error());
    const els::ProtocolColumns columns = els::ProtocolColumns::find(*cursor, valueField_);
    qint64 rows = 0;
    for (;;) {
        auto row = cursor->next();
        if (!row)
            return problem(row.error());
        if (!*row)
            return rows;
        const qint64 seq = cursor->rowKey();
        appendRow(out, site, day.toJulianDay(), *cursor, columns, seq);
        ++rows;
        onRow(seq);
    }
}

} // namespace forward
