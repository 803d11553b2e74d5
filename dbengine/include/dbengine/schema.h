#pragma once

#include "dbengine/result.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace dbengine {

// Field types with the engine's numeric codes, the ones the two programs use.
enum class FieldType : int {
    Boolean = 1,  // stored INTEGER 0/1, read as bool
    Integer = 3,  // 16-bit signed, stored INTEGER, read as int
    Long = 4,     // 32-bit signed, stored INTEGER, read as int
    Single = 6,   // 32-bit float, stored REAL, read as float
    Double = 7,   // 64-bit float, stored REAL, read as double
    DateTime = 8, // stored TEXT "YYYY-MM-DD", "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS";
                  // written from QDate, QTime or QDateTime, read back as the same kind
    Text = 10,    // at most `size` characters (1..255), stored TEXT, read as QString
    Memo = 12,    // long text, stored TEXT, read as QString; bytes (QByteArray) are
                  // stored as a BLOB and read back as QByteArray (pictures)
};

// The type with this numeric code, or nothing for a code the engine does not offer.
std::optional<FieldType> fieldTypeFromCode(int code);
int fieldTypeCode(FieldType type);

inline constexpr int kMaxTextSize = 255;

struct FieldDef {
    QString name;
    FieldType type = FieldType::Long;
    int size = 0;                 // characters, Text only; 0 for the other types
    bool allowZeroLength = false; // Text and Memo: "" is accepted (otherwise an error)

    static FieldDef boolean(QString name) {
        return {std::move(name), FieldType::Boolean, 0, false};
    }
    static FieldDef integer(QString name) {
        return {std::move(name), FieldType::Integer, 0, false};
    }
    static FieldDef longInt(QString name) { return {std::move(name), FieldType::Long, 0, false}; }
    static FieldDef single(QString name) { return {std::move(name), FieldType::Single, 0, false}; }
    static FieldDef dbl(QString name) { return {std::move(name), FieldType::Double, 0, false}; }
    static FieldDef dateTime(QString name) {
        return {std::move(name), FieldType::DateTime, 0, false};
    }
    static FieldDef text(QString name, int size, bool allowZeroLength) {
        return {std::move(name), FieldType::Text, size, allowZeroLength};
    }
    static FieldDef memo(QString name, bool allowZeroLength) {
        return {std::move(name), FieldType::Memo, 0, allowZeroLength};
    }

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

struct TableDef {
    QString name;
    QList<FieldDef> fields; // in table order

    // The field with this name compared without regard to case, or nullptr.
    const FieldDef* field(QStringView fieldName) const;
    bool hasField(QStringView fieldName) const { return field(fieldName) != nullptr; }
    // Position of the field (case-insensitive), or -1.
    int indexOf(QStringView fieldName) const;

    friend bool operator==(const TableDef&, const TableDef&) = default;
};

// Table and field names: a letter or "_" first, then letters, digits, "_" or spaces
// (not at the end), at most 64 characters; names starting with "sqlite_" or "talisk_"
// are reserved for the engine.
Status checkName(QStringView name, QStringView what);

// Checks a whole definition: names, types, text sizes, duplicate fields (case-insensitive).
Status checkTableDef(const TableDef& table);

} // namespace dbengine
