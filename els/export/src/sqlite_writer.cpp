// The place of the Access database: a SQLite database with the table "Events". Its rows go in
// with one INSERT of many rows at a time, all in one transaction: the engine's own cost per
// row is the budget. The checks the engine's recordsets make (text sizes, no empty
// description) are made here.

#include "table_writer.h"

#include <reader/protocol_schema.h>

#include <dbengine/database.h>

#include <QVariant>

#include <optional>

namespace els::exports {

namespace {

using dbengine::ErrorCode;
using dbengine::FieldDef;
using dbengine::makeError;
using dbengine::Status;

const QString kEvents = QStringLiteral("Events");
constexpr int kEventSize = 200;
constexpr int kDescriptionSize = 255;
constexpr qsizetype kRowsPerInsert = 128;
constexpr qsizetype kFieldsPerRow = 6;

// A text field's value, converted once while neighbouring rows repeat it.
class TextValue {
public:
    const QVariant& operator()(QByteArrayView text) {
        if (text != QByteArrayView(bytes_)) {
            bytes_ = text.toByteArray();
            value_ = QString::fromUtf8(bytes_);
        }
        return value_;
    }

private:
    QByteArray bytes_;
    QVariant value_ = QString();
};

// INSERT INTO Events (...) VALUES (?, ...), ... for `rows` rows.
QString insertText(qsizetype rows) {
    QString text =
        QStringLiteral("INSERT INTO \"Events\" (\"EventDate\", \"EventTime\", \"Event\", "
                       "\"Reference\", \"Description\", \"EventValue\") VALUES ");
    for (qsizetype r = 0; r < rows; ++r)
        text += (r == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?)")
                        : QStringLiteral(", (?, ?, ?, ?, ?, ?)"));
    return text;
}

class SqliteWriter final : public TableWriter {
public:
    Status create(const QString& path, const SourceSummary&) override {
        auto db = dbengine::Database::create(path);
        if (!db)
            return db.error();
        db_.emplace(std::move(db).value());
        if (auto st = db_->createTable(
                {kEvents,
                 {FieldDef::dateTime(schema::kEventDate), FieldDef::dateTime(schema::kEventTime),
                  FieldDef::text(schema::kEvent, kEventSize, true),
                  FieldDef::integer(schema::kReference),
                  FieldDef::text(schema::kDescription, kDescriptionSize, false),
                  FieldDef::dbl(schema::kEventValue)}});
            !st)
            return st;
        auto tx = db_->transaction();
        if (!tx)
            return tx.error();
        tx_.emplace(std::move(tx).value());
        fullInsert_ = insertText(kRowsPerInsert);
        values_.reserve(kRowsPerInsert * kFieldsPerRow);
        return {};
    }

    Status write(const SourceRow& row, qint64 record) override {
        // Dates and times are stored as the source stores them: the same texts.
        values_.append(row.dateText.isEmpty() ? QVariant() : date_(row.dateText));
        values_.append(row.timeText.isEmpty() ? QVariant() : time_(row.timeText));
        if (row.event) {
            const QVariant& event = event_(*row.event);
            if (event.toString().size() > kEventSize)
                return tooLong(record, schema::kEvent, kEventSize);
            values_.append(event);
        } else {
            values_.append(QVariant());
        }
        values_.append(row.reference ? QVariant(*row.reference) : QVariant());
        // The target takes no empty description: an empty one is none.
        if (row.description && !row.description->isEmpty()) {
            const QVariant& description = description_(*row.description);
            if (description.toString().size() > kDescriptionSize)
                return tooLong(record, schema::kDescription, kDescriptionSize);
            values_.append(description);
        } else {
            values_.append(QVariant());
        }
        values_.append(row.value ? QVariant(*row.value) : QVariant());
        if (values_.size() == kRowsPerInsert * kFieldsPerRow)
            return flush(record);
        return {};
    }

    Status finish() override {
        if (auto st = flush(0); !st)
            return st;
        if (auto st = tx_->commit(); !st)
            return st;
        tx_.reset();
        Status closed = db_->closeChecked();
        db_.reset();
        return closed;
    }

    bool isDatabase() const override { return true; }

private:
    // Inserts the rows held; `last` is the number of the last of them (0: not known).
    Status flush(qint64 last) {
        const qsizetype rows = values_.size() / kFieldsPerRow;
        if (rows == 0)
            return {};
        auto inserted =
            db_->execute(rows == kRowsPerInsert ? fullInsert_ : insertText(rows), values_);
        values_.clear();
        if (!inserted) {
            if (last == 0)
                return inserted.error();
            return makeError(inserted.error().code, QStringLiteral("Записи № %1–%2: %3")
                                                        .arg(last - rows + 1)
                                                        .arg(last)
                                                        .arg(inserted.error().message));
        }
        return {};
    }

    static dbengine::Error tooLong(qint64 record, const QString& field, int size) {
        return makeError(ErrorCode::TextTooLong,
                         QStringLiteral("Запись № %1: в поле %2 больше %3 знаков.")
                             .arg(record)
                             .arg(field)
                             .arg(size));
    }

    std::optional<dbengine::Database> db_;
    std::optional<dbengine::Transaction> tx_;
    QString fullInsert_;
    QVariantList values_;
    TextValue date_;
    TextValue time_;
    TextValue event_;
    TextValue description_;
};

} // namespace

std::unique_ptr<TableWriter> makeSqliteWriter() {
    return std::make_unique<SqliteWriter>();
}

} // namespace els::exports
