// One record of a recordset written or read field by field. The writer keeps
// the first error; the reader leaves a field's target untouched (its default)
// when the field is missing, null or of a kind that does not fit, and reports
// the misfits.
#pragma once

#include <dbengine/recordset.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

namespace ksv {

class RowWriter {
public:
    explicit RowWriter(dbengine::Recordset& recordset) : recordset_(recordset) {}

    void begin() { check(recordset_.addNew(), QString()); }
    void set(const QString& field, const QString& value) { setVariant(field, QVariant(value)); }
    void set(const QString& field, bool value) { setVariant(field, QVariant(value)); }
    void set(const QString& field, std::int16_t value) { setVariant(field, QVariant(int{value})); }
    void set(const QString& field, std::int32_t value) { setVariant(field, QVariant(value)); }
    void set(const QString& field, float value) { setVariant(field, QVariant(value)); }
    void set(const QString& field, double value) { setVariant(field, QVariant(value)); }
    // Empty bytes are written as null.
    void setBytes(const QString& field, const QByteArray& bytes) {
        setVariant(field, bytes.isEmpty() ? QVariant() : QVariant(bytes));
    }
    void finish() {
        if (error_.isEmpty()) {
            check(recordset_.update(), QString());
        } else {
            recordset_.cancelUpdate();
        }
    }

    const QString& error() const { return error_; }

private:
    void setVariant(const QString& field, const QVariant& value) {
        if (error_.isEmpty()) {
            check(recordset_.setValue(field, value), field);
        }
    }
    void check(const dbengine::Status& status, const QString& field) {
        if (!status && error_.isEmpty()) {
            error_ = field.isEmpty() ? status.error().message
                                     : QStringLiteral("%1: %2").arg(field, status.error().message);
        }
    }

    dbengine::Recordset& recordset_;
    QString error_;
};

class RowReader {
public:
    using Report = std::function<void(const QString&)>;

    // context names the record in reports ("Objects, row 3").
    RowReader(const dbengine::Recordset& recordset, QString context, Report report)
        : recordset_(recordset), context_(std::move(context)), report_(std::move(report)) {}

    void read(const QString& field, std::int16_t& target);
    void read(const QString& field, std::int32_t& target);
    void read(const QString& field, bool& target);
    void read(const QString& field, float& target);
    void read(const QString& field, double& target);
    void read(const QString& field, QString& target);
    // The bytes of a stored picture, kept as they are (null or empty: no picture).
    void readBitmap(const QString& field, QByteArray& target);

private:
    // The field's value, or an invalid QVariant when missing or null.
    QVariant fetch(const QString& field);
    void misfit(const QString& field, const QVariant& value);

    const dbengine::Recordset& recordset_;
    QString context_;
    Report report_;
};

} // namespace ksv
