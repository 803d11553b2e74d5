#pragma once

#include "dbengine/result.h"
#include "dbengine/schema.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>

#include <memory>

namespace dbengine {

namespace detail {
class Connection;
struct RecordsetState;
} // namespace detail

// The rows of one table, or of one SELECT text on one table, with a current record.
//
// Opening reads the keys of the matching rows in query order (one short read); the
// field values are fetched in pages as the current record moves, each page one short
// read, so no read transaction stays open between calls. Rows added through this
// recordset join its end; rows deleted through it leave it. `requery()` reads the
// keys again and sees what other connections wrote in the meantime.
//
// Positions follow the usual engine rules: an empty recordset is at BOF and EOF at
// once; moveNext() from the last record reaches EOF, movePrevious() from the first
// reaches BOF; moving from EOF forward or from BOF backward is an error, and so are
// moveFirst()/moveLast() on an empty recordset. Moving, finding or requerying during
// addNew()/edit() drops the pending changes, as the engine does.
//
// Values are QVariants: null is an invalid QVariant (QVariant().isNull() is true);
// the kinds per field type are listed at FieldType.
class Recordset {
public:
    enum class EditMode { None, Editing, Adding };

    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    ~Recordset();

    // The table the rows come from, its fields in recordset order.
    const QString& tableName() const;
    const QList<FieldDef>& fields() const;
    bool hasField(QStringView name) const; // without regard to case

    // Navigation.
    Status moveFirst();
    Status moveLast();
    Status moveNext();
    Status movePrevious();
    // To the record at a 0-based position (0..recordCount()-1), as a grid needs.
    Status moveTo(int position);
    bool bof() const;
    bool eof() const;
    // Exact number of rows at every moment (no need to move to the last row first).
    int recordCount() const;
    // 0-based position of the current record, or -1 at BOF/EOF/deleted.
    int position() const;

    // Moves to the first row that matches a criterion of the query dialect, such as
    // "Pos = 3". Returns whether one was found; without a match the current record
    // stays where it was and noMatch() is true. A criterion outside the dialect is
    // an error (QuerySyntax, UnknownField, TypeMismatch).
    Result<bool> findFirst(QStringView criterion);
    bool noMatch() const;

    // Field access by name, without regard to case. During addNew()/edit() reading
    // gives the pending value.
    Result<QVariant> value(QStringView field) const;
    Result<bool> isNull(QStringView field) const;
    // Only during addNew()/edit(). The value is checked against the field at once:
    // kind (TypeMismatch), range (OutOfRange), Text size counted in characters
    // (TextTooLong), zero-length rule (ZeroLength). A QVariant() writes null.
    Status setValue(QStringView field, const QVariant& value);

    // Rows written in a loop look their fields up once and set them by position, with the
    // same checks as setValue() with a QVariant of the kind named (qlonglong, double, QString,
    // QDate, QTime), but neither a search by name nor a QVariant per value:
    //
    //   const int event = rs->fieldIndex(u"Event");     // once
    //   rs->addNew(); rs->setText(event, text); rs->update();
    //
    // Position of a field in fields() (name without regard to case), or -1.
    int fieldIndex(QStringView name) const;
    // A position outside fields() is UnknownField.
    Status setNull(int field);
    Status setInteger(int field, qint64 value);
    Status setReal(int field, double value);
    Status setText(int field, const QString& text);
    Status setDate(int field, const QDate& date);
    Status setTime(int field, const QTime& time); // milliseconds are dropped

    // Editing. addNew() starts a new row with every field null; edit() starts
    // changing the current row; update() writes the row (in its own BEGIN IMMEDIATE
    // transaction unless a Transaction is active) with a statement the recordset prepared at
    // the first row that set the same fields, and keeps for the next ones. After update() of a new
    // row the record that was current before addNew() stays current. cancelUpdate() drops it.
    Status addNew();
    Status edit();
    Status update();
    void cancelUpdate();
    EditMode editMode() const;

    // Deletes the current row. Afterwards there is no current record until the next
    // move; moveNext() then reaches the row that followed the deleted one.
    Status deleteCurrent();

    // Reads the keys again with the same query; the current record becomes the first.
    Status requery();

private:
    friend class Database;
    explicit Recordset(std::unique_ptr<detail::RecordsetState> state);

    std::unique_ptr<detail::RecordsetState> state_;
};

} // namespace dbengine
