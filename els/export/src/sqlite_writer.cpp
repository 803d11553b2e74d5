// The place of the Access database: a SQLite database with the table "Events".

#include "table_writer.h"

#include <reader/protocol_schema.h>

#include <dbengine/database.h>

#include <QDate>
#include <QTime>
#include <QVariant>

#include <optional>

namespace els::exports {

namespace {

using dbengine::FieldDef;
using dbengine::makeError;
using dbengine::Status;

const QString kEvents = QStringLiteral("Events");

// A text field's value, converted once while neighbouring rows repeat it.
class TextValue {
public:
    QVariant operator()(const std::optional<QByteArrayView>& text, bool emptyIsNull) {
        if (!text || (emptyIsNull && text->isEmpty()))
            return {};
        if (*text != QByteArrayView(bytes_)) {
            bytes_ = text->toByteArray();
            value_ = QString::fromUtf8(bytes_);
        }
        return value_;
    }

private:
    QByteArray bytes_;
    QVariant value_ = QString();
};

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
                  FieldDef::text(schema::kEvent, 200, true), FieldDef::integer(schema::kReference),
                  FieldDef::text(schema::kDescription, 255, false),
                  FieldDef::dbl(schema::kEventValue)}});
            !st)
            return st;
        // One transaction for the whole table: the rows are one piece of work.
        auto tx = db_->transaction();
        if (!tx)
            return tx.error();
        tx_.emplace(std::move(tx).value());
        auto rs = db_->openRecordset(kEvents);
        if (!rs)
            return rs.error();
        rs_.emplace(std::move(rs).value());
        return {};
    }

    Status write(const SourceRow& row, qint64 record) override {
        Status st = fill(row);
        if (st)
            st = rs_->update();
        if (!st) {
            rs_->cancelUpdate();
            return makeError(st.error().code,
                             QStringLiteral("Запись № %1: %2").arg(record).arg(st.error().message));
        }
        return {};
    }

    Status finish() override {
        rs_.reset();
        if (auto st = tx_->commit(); !st)
            return st;
        tx_.reset();
        Status closed = db_->closeChecked();
        db_.reset();
        return closed;
    }

    bool isDatabase() const override { return true; }

private:
    Status fill(const SourceRow& row) {
        if (auto st = rs_->addNew(); !st)
            return st;
        const QVariant date =
            row.julianDay ? QVariant(QDate::fromJulianDay(*row.julianDay)) : QVariant();
        const QVariant time =
            row.secondOfDay ? QVariant(QTime::fromMSecsSinceStartOfDay(*row.secondOfDay * 1000))
                            : QVariant();
        const QVariant reference = row.reference ? QVariant(*row.reference) : QVariant();
        const QVariant value = row.value ? QVariant(*row.value) : QVariant();
        // The target takes no empty description: an empty one is none.
        const std::pair<const QString&, QVariant> fields[] = {
            {schema::kEventDate, date},
            {schema::kEventTime, time},
            {schema::kEvent, event_(row.event, false)},
            {schema::kReference, reference},
            {schema::kDescription, description_(row.description, true)},
            {schema::kEventValue, value}};
        for (const auto& [name, v] : fields) {
            if (auto st = rs_->setValue(name, v); !st)
                return st;
        }
        return {};
    }

    std::optional<dbengine::Database> db_;
    std::optional<dbengine::Transaction> tx_;
    std::optional<dbengine::Recordset> rs_;
    TextValue event_;
    TextValue description_;
};

} // namespace

std::unique_ptr<TableWriter> makeSqliteWriter() {
    return std::make_unique<SqliteWriter>();
}

} // namespace els::exports
