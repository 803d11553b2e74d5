// The place of the Access database: a SQLite database with the table "Events". Its rows go in
// through one prepared INSERT, all in one transaction, each value bound as the source holds
// it: the engine's own cost per row is the budget. The row reader has refused texts longer
// than the fields; an empty description, which the target takes for none, is made none here.

#include "table_writer.h"

#include <reader/protocol_row.h>
#include <reader/protocol_schema.h>

#include <dbengine/database.h>

#include <optional>

namespace els::exports {

namespace {

using dbengine::FieldDef;
using dbengine::makeError;
using dbengine::Status;

const QString kEvents = QStringLiteral("Events");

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
                  FieldDef::text(schema::kEvent, kEventTextSize, true),
                  FieldDef::integer(schema::kReference),
                  FieldDef::text(schema::kDescription, kDescriptionSize, false),
                  FieldDef::dbl(schema::kEventValue)}});
            !st)
            return st;
        auto insert = db_->prepareCommand(
            u"INSERT INTO \"Events\" (\"EventDate\", \"EventTime\", \"Event\", \"Reference\", "
            u"\"Description\", \"EventValue\") VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        if (!insert)
            return insert.error();
        insert_.emplace(std::move(insert).value());
        auto tx = db_->transaction();
        if (!tx)
            return tx.error();
        tx_.emplace(std::move(tx).value());
        return {};
    }

    Status write(const SourceRow& row, qint64 record) override {
        // Dates and times are stored as the source stores them: the same texts.
        bindText(1, row.dateText.isEmpty() ? std::nullopt : std::optional(row.dateText));
        bindText(2, row.timeText.isEmpty() ? std::nullopt : std::optional(row.timeText));
        bindText(3, row.event);
        if (row.reference)
            insert_->bindInteger(4, *row.reference);
        else
            insert_->bindNull(4);
        // The target takes no empty description: an empty one is none.
        const bool described = row.description && !row.description->isEmpty();
        bindText(5, described ? row.description : std::nullopt);
        if (row.value)
            insert_->bindReal(6, *row.value);
        else
            insert_->bindNull(6);
        auto inserted = insert_->run();
        if (!inserted)
            return makeError(
                inserted.error().code,
                QStringLiteral("Запись № %1: %2").arg(record).arg(inserted.error().message));
        return {};
    }

    Status finish() override {
        if (auto st = tx_->commit(); !st)
            return st;
        tx_.reset();
        insert_.reset();
        Status closed = db_->closeChecked();
        db_.reset();
        return closed;
    }

    bool isDatabase() const override { return true; }

private:
    void bindText(int index, std::optional<QByteArrayView> text) {
        if (text)
            insert_->bindText(index, *text);
        else
            insert_->bindNull(index);
    }

    std::optional<dbengine::Database> db_;
    std::optional<dbengine::Command> insert_;
    std::optional<dbengine::Transaction> tx_;
};

} // namespace

std::unique_ptr<TableWriter> makeSqliteWriter() {
    return std::make_unique<SqliteWriter>();
}

} // namespace els::exports
