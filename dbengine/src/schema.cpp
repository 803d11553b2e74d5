/*
 * Validates names and table definitions, and finds fields by name without regard to case.
 * checkTableDef() runs checkName() on the table and on its fields, then checks types, sizes and
 * repeated names, and returns the first problem it meets. An empty Status means success.
 */
#include "dbengine/schema.h"

#include "values.h"

#include <QSet>

namespace dbengine {

// The gaps in the list are codes without a type, so 2 or 5 gives nullopt rather than an enum value
// no switch handles. fieldTypeCode() is the inverse.
std::optional<FieldType> fieldTypeFromCode(int code) {
    switch (code) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 10:
    case 12:
        return static_cast<FieldType>(code);
    default:
        return std::nullopt;
    }
}

int fieldTypeCode(FieldType type) {
    return static_cast<int>(type);
}

// The pointer leads into `fields`, so it must not outlive the table or a change of that list.
const FieldDef* TableDef::field(QStringView fieldName) const {
    const int i = indexOf(fieldName);
    return i < 0 ? nullptr : &fields[i];
}

int TableDef::indexOf(QStringView fieldName) const {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (QStringView(fields[i].name).compare(fieldName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

Status checkName(QStringView name, QStringView what) {
    auto bad = [&](const QString& why) {
        return makeError(
            ErrorCode::InvalidName,
            QStringLiteral("%1 \"%2\": %3").arg(what.toString(), name.toString(), why));
    };
    if (name.isEmpty())
        return makeError(ErrorCode::InvalidName,
                         QStringLiteral("%1: пустое имя").arg(what.toString()));
    // Characters are counted, not UTF-16 units, so a letter stored as a surrogate pair uses up one
    // of the 64.
    if (detail::characterCount(name) > 64)
        return bad(QStringLiteral("имя длиннее 64 символов"));
    // This also refuses a leading space and a leading digit; an underscore is accepted along with
    // letters.
    if (!name.front().isLetter() && name.front() != QLatin1Char('_'))
        return bad(QStringLiteral("имя должно начинаться с буквы"));
    if (name.back() == QLatin1Char(' '))
        return bad(QStringLiteral("имя не может кончаться пробелом"));
    // A character stored as a surrogate pair arrives here as two halves that cannot be classified
    // one at a time, so both are let through.
    for (QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char(' ') &&
            !c.isSurrogate())
            return bad(QStringLiteral("недопустимый знак \"%1\"").arg(c));
    }
    // SQLite keeps the "sqlite_" prefix for its own objects and refuses to create tables with it.
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("talisk_"), Qt::CaseInsensitive))
        return bad(QStringLiteral("имя зарезервировано"));
    // The engine's hidden row key could not be told from such a field.
    for (const char* reserved : {"rowid", "oid", "_rowid_"}) {
        if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
            return bad(QStringLiteral("имя зарезервировано"));
    }
    return {};
}

Status checkTableDef(const TableDef& table) {
    if (auto st = checkName(table.name, u"Таблица"); !st)
        return st;
    if (table.fields.isEmpty())
        return makeError(ErrorCode::InvalidDefinition,
                         QStringLiteral("Таблица \"%1\": нет ни одного поля").arg(table.name));
    QSet<QString> seen;
    for (const FieldDef& field : table.fields) {
        if (auto st = checkName(field.name, u"Поле"); !st)
            return st;
        // Case folding matches the lookup in indexOf(): with both "Name" and "NAME" in a table,
        // the second could never be found by name.
        const QString key = field.name.toCaseFolded();
        if (seen.contains(key))
            return makeError(ErrorCode::InvalidDefinition,
                             QStringLiteral("Таблица \"%1\": поле \"%2\" повторяется")
                                 .arg(table.name, field.name));
        seen.insert(key);
        // An enum variable can hold a number that is no enumerator, for example after a cast, so
        // the value is checked through its code.
        if (!fieldTypeFromCode(static_cast<int>(field.type)))
            return makeError(ErrorCode::InvalidDefinition,
                             QStringLiteral("Поле \"%1\": неизвестный тип %2")
                                 .arg(field.name)
                                 .arg(static_cast<int>(field.type)));
        // A size belongs to Text alone and must lie in 1..kMaxTextSize; other types, Memo
        // included, must carry 0.
        if (field.type == FieldType::Text) {
            if (field.size < 1 || field.size > kMaxTextSize)
                return makeError(ErrorCode::InvalidDefinition,
                                 QStringLiteral("Поле \"%1\": размер текста %2 вне 1..%3")
                                     .arg(field.name)
                                     .arg(field.size)
                                     .arg(kMaxTextSize));
        } else if (field.size != 0) {
            return makeError(
                ErrorCode::InvalidDefinition,
                QStringLiteral("Поле \"%1\": размер задаётся только для текста").arg(field.name));
        }
        if (field.allowZeroLength && field.type != FieldType::Text && field.type != FieldType::Memo)
            return makeError(ErrorCode::InvalidDefinition,
                             QStringLiteral("Поле \"%1\": пустая строка допускается только для "
                                            "текста")
                                 .arg(field.name));
    }
    return {};
}

} // namespace dbengine
