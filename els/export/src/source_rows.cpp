#include "source_rows.h"

#include <reader/event_set.h>
#include <reader/protocol_schema.h>

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace els::exports {

using dbengine::Error;
using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Result;
using dbengine::Status;
using dbengine::StoredKind;

double shownValue(double value) {
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return value;
    const auto single = static_cast<float>(value);
    if (static_cast<double>(single) != value)
        return value;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, single);
    double shown = value;
    std::from_chars(text, written.ptr, shown);
    return shown;
}

Result<SourceRows> SourceRows::open(const ExportSource& source) {
    auto db = openProtocol(source.databasePath);
    if (!db)
        return db.error();
    return SourceRows(source, std::move(db).value());
}

Error SourceRows::readFailed(const dbengine::Error& error) const {
    return makeError(error.code,
                     QStringLiteral("Файл \"%1\" не прочитан. %2")
                         .arg(QFileInfo(source_.databasePath).fileName(), error.message));
}

Status SourceRows::openCursor(dbengine::CursorOrder order) {
    decoder_.reset();
    cursor_.reset();
    record_ = 0;
    auto cursor = db_.openCursor(source_.query, order);
    if (!cursor)
        return readFailed(cursor.error());
    if (cursor->tableName().compare(schema::kProtocol, Qt::CaseInsensitive) != 0)
        return makeError(
            ErrorCode::QuerySyntax,
            QStringLiteral("Запрос читает не таблицу событий Protocol: %1").arg(source_.query));
    auto def = db_.tableDef(schema::kProtocol);
    if (!def)
        return readFailed(def.error());
    const QString valueField = valueFieldOf(*def);
    auto columns = ProtocolColumns::of(*cursor, valueField, source_.query);
    if (!columns)
        return columns.error();
    columns_ = *columns;
    keys_.clear();
    for (const dbengine::OrderKey& key : cursor->orderKeys()) {
        const int column = cursor->indexOf(key.field);
        const dbengine::FieldDef* field = def->field(key.field);
        // Texts sort without regard to case: such keys are left to the engine.
        const bool comparable = field != nullptr && field->type != dbengine::FieldType::Text &&
                                field->type != dbengine::FieldType::Memo;
        Key k;
        k.column = comparable ? column : -1;
        k.descending = key.descending;
        keys_.append(k);
    }
    cursor_.emplace(std::move(cursor).value());
    decoder_.emplace(*cursor_, columns_, source_.databasePath);
    return {};
}

bool SourceRows::followsInOrder(const SourceRow& row) {
    const dbengine::RowCursor& c = *cursor_;
    // The engine's order of kinds: null, numbers, texts, blobs.
    auto rank = [](StoredKind k) {
        return k == StoredKind::Null   ? 0
               : k == StoredKind::Text ? 2
               : k == StoredKind::Blob ? 3
                                       : 1;
    };
    int order = 0; // of this row against the last: -1 before, 0 same keys, 1 after
    for (Key& key : keys_) {
        if (key.column < 0)
            return false;
        // The usual keys, the date and the time, were read with the row already.
        const bool dateOrTime = key.column == columns_.date || key.column == columns_.time;
        const QByteArrayView stamp = key.column == columns_.date ? row.dateText : row.timeText;
        const StoredKind kind = !dateOrTime       ? c.kind(key.column)
                                : stamp.isEmpty() ? StoredKind::Null
                                                  : StoredKind::Text;
        const double number =
            kind == StoredKind::Integer || kind == StoredKind::Real ? c.real(key.column) : 0;
        const QByteArrayView text = dateOrTime ? stamp
                                    : kind == StoredKind::Text || kind == StoredKind::Blob
                                        ? c.bytes(key.column)
                                        : QByteArrayView();
        if (order == 0 && record_ > 1) {
            int cmp = rank(kind) - rank(key.kind);
            if (cmp == 0 && rank(kind) == 1)
                cmp = number < key.number ? -1 : number > key.number ? 1 : 0;
            else if (cmp == 0 && rank(kind) >= 2)
                cmp = -std::clamp(key.text.compare(text), -1, 1);
            order = key.descending ? -cmp : cmp;
        }
        key.kind = kind;
        key.number = number;
        // Kept in the same buffer row after row.
        key.text.resize(text.size());
        std::copy(text.begin(), text.end(), key.text.begin());
    }
    return order >= 0;
}

Result<SourceSummary> SourceRows::count() {
    auto rows = db_.rowCount(source_.query);
    if (!rows)
        return readFailed(rows.error());
    return SourceSummary{*rows, {}};
}

Result<SourceSummary> SourceRows::summarise() {
    auto summary = count();
    if (!summary)
        return summary.error();
    auto pairs = db_.distinctValues(source_.query, {schema::kEvent, schema::kReference});
    if (!pairs)
        return readFailed(pairs.error());
    std::set<int> references;
    for (const QVariantList& pair : *pairs) {
        // Other kinds of values fail the run that writes the rows, row by row.
        const int kind = pair[1].typeId();
        if (pair[0].typeId() != QMetaType::QString ||
            (kind != QMetaType::LongLong && kind != QMetaType::Double))
            continue;
        // A stored real is rounded as the rows' reading rounds it.
        const qint64 reference = kind == QMetaType::Double
                                     ? static_cast<qint64>(std::nearbyint(pair[1].toDouble()))
                                     : pair[1].toLongLong();
        if (reference >= 0 && reference <= std::numeric_limits<qint16>::max() &&
            classifyEvent(pair[0].toString()) == EventKind::ValueSaved)
            references.insert(static_cast<int>(reference));
    }
    summary->valueReferences = QList<int>(references.begin(), references.end());
    return summary;
}

Status SourceRows::start(RunOrder order) {
    checkingOrder_ = order == RunOrder::Written;
    outOfOrder_ = false;
    return openCursor(order == RunOrder::Written ? dbengine::CursorOrder::Written
                                                 : dbengine::CursorOrder::AsQueried);
}

Result<bool> SourceRows::next(SourceRow& row) {
    auto more = read(row);
    if (more && *more && checkingOrder_ && !followsInOrder(row)) {
        outOfOrder_ = true;
        return false;
    }
    return more;
}

Result<bool> SourceRows::read(SourceRow& row) {
    auto more = cursor_->next();
    if (!more)
        return readFailed(more.error());
    if (!*more)
        return false;
    ++record_;
    // The rows are checked as the viewer checks them for its table and graph.
    ProtocolRow fields;
    if (auto st = decoder_->decode(record_, fields); !st)
        return st.error();
    row.julianDay = fields.julianDay;
    row.secondOfDay = fields.secondOfDay;
    row.dateText = fields.dateText;
    row.timeText = fields.timeText;
    row.event = fields.event;
    row.description = fields.description;
    row.reference = fields.reference;
    row.value = fields.value ? std::optional(shownValue(*fields.value)) : std::nullopt;
    return true;
}

} // namespace els::exports
