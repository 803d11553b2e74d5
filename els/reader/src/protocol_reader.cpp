/*
 * Loads a protocol file into an EventSet: its events in the order the query asks for, its
 * references, and a summary. readEvents leads: openProtocol opens the file and checks its fields,
 * readReferences loads the references, and RowReader turns each cursor row into an EventRecord
 * that holds numbers in place of texts. Once the rows are in, the distinct event texts are
 * classified, sortEvents orders the events and summariseEvents gathers the logged references and
 * the extreme values. That order matters, since sorting needs the finished text lists and the
 * summary follows the sorted events.
 */
#include "reader/protocol_reader.h"

#include "reader/protocol_row.h"
#include "reader/protocol_schema.h"
#include "reader/value_text.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace els {

using dbengine::Error;
using dbengine::ErrorCode;
using dbengine::FieldDef;
using dbengine::FieldType;
using dbengine::makeError;
using dbengine::Result;
using dbengine::RowCursor;
using dbengine::Status;
using dbengine::StoredKind;

namespace {

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// Words for the error messages. Integer and Long share one wording, as the checks accept either.
QString typeName(FieldType type) {
    switch (type) {
    case FieldType::Boolean:
        return QStringLiteral("логический");
    case FieldType::Integer:
    case FieldType::Long:
        return QStringLiteral("целое число");
    case FieldType::Single:
    case FieldType::Double:
        return QStringLiteral("число");
    case FieldType::DateTime:
        return QStringLiteral("дата/время");
    case FieldType::Text:
    case FieldType::Memo:
        return QStringLiteral("текст");
    }
    return {};
}

bool isText(FieldType t) {
    return t == FieldType::Text || t == FieldType::Memo;
}
bool isWhole(FieldType t) {
    return t == FieldType::Integer || t == FieldType::Long;
}
bool isNumber(FieldType t) {
    return isWhole(t) || t == FieldType::Single || t == FieldType::Double;
}

// `name` is only a reference, so a rule must not outlive the checkFields call it is written for.
// `wanted` completes the message about a wrong type.
struct FieldRule {
    const QString& name;
    bool required;
    bool (*accepts)(FieldType);
    const char* wanted;
};

// Files written by scripts or other tools often declare their date columns as text; the
// rows' values decide whether they hold dates.
bool holdsDateTime(FieldType t) {
    return t == FieldType::DateTime || isText(t);
}

// `why` comes without a full stop, since the sentence adds one.
Error notAProtocol(const QString& path, const QString& why) {
    return makeError(
        ErrorCode::InvalidDefinition,
        QStringLiteral("Файл \"%1\" не является файлом протокола: %2.").arg(fileName(path), why));
}

// Stops at the first broken rule. An optional field may be missing, but if present it still needs
// the right type. Fields without a rule are not looked at.
Status checkFields(const dbengine::TableDef& table, const QString& path,
                   std::initializer_list<FieldRule> rules) {
    for (const FieldRule& rule : rules) {
        const FieldDef* field = table.field(rule.name);
        if (field == nullptr) {
            if (rule.required)
                return notAProtocol(
                    path, QStringLiteral("в таблице %1 нет поля %2").arg(table.name, rule.name));
            continue;
        }
        if (!rule.accepts(field->type))
            return notAProtocol(path, QStringLiteral("поле %1 таблицы %2 имеет тип «%3», а "
                                                     "должно быть %4")
                                          .arg(rule.name, table.name, typeName(field->type),
                                               QString::fromUtf8(rule.wanted)));
    }
    return {};
}

// An engine error while reading, with the file it concerns.
Error readFailed(const QString& path, const dbengine::Error& error) {
    return makeError(
        error.code,
        QStringLiteral("Файл \"%1\" не прочитан. %2").arg(fileName(path), error.message));
}

// The texts of one field interned: each distinct text once, rows keep its number.
class TextInterner {
public:
    // `texts` already holds the texts with numbers below its size.
    explicit TextInterner(QStringList& texts) : texts_(texts) {
        // A text's place in the list is its number. If the list holds equal texts, the first one's
        // number is used, because emplace does not replace an entry.
        for (qsizetype i = 0; i < texts.size(); ++i)
            index_.emplace(texts[i].toStdString(), static_cast<quint32>(i));
    }

    // `hint` groups rows that mostly repeat their text, such as a reference's descriptions.
    quint32 intern(QByteArrayView utf8, int hint = 0) {
        // A view of the row's bytes, so a text seen before is looked up without building a string.
        const std::string_view key(utf8.data(), static_cast<size_t>(utf8.size()));
        // Hints share 64 slots: 6 and 70 both use slot 6. A shared slot costs only a map lookup,
        // because the text itself is compared before the number is reused. The cast to an unsigned
        // type keeps a negative hint within the array too.
        const Index::value_type*& recent = recent_[static_cast<size_t>(hint) % recent_.size()];
        if (recent != nullptr && recent->first == key)
            return recent->second;
        auto found = index_.find(key);
        if (found == index_.end()) {
            // Taken before the append, so the number is the index the new text gets.
            const auto id = static_cast<quint32>(texts_.size());
            texts_.append(QString::fromUtf8(utf8));
            found = index_.emplace(std::string(key), id).first;
        }
        // The map's entries stay where they are: the recent texts are kept without a copy.
        recent = &*found;
        return found->second;
    }

private:
    // Together with equal_to<>, is_transparent lets the map be searched by string_view although
    // its keys are strings.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Index = std::unordered_map<std::string, quint32, Hash, std::equal_to<>>;
    // The list belongs to the caller. It has to outlive the interner and must not be changed
    // elsewhere meanwhile, or the numbers would no longer match.
    QStringList& texts_;
    Index index_;
    std::array<const Index::value_type*, 64> recent_{};
};

// One row of the cursor turned into an EventRecord; an error names the record and field.
class RowReader {
public:
    RowReader(const RowCursor& cursor, const ProtocolColumns& columns, const QString& path,
              QStringList& eventTexts, QStringList& descriptions)
        : decoder_(cursor, columns, path), events_(eventTexts), descriptions_(descriptions) {}

    // Fills the gaps of a row: no time becomes 0, midnight, no event becomes the empty text, no
    // frame becomes 0, and no device or reference becomes kNoValue. On an error the record is left
    // as it was.
    Status read(qint64 recordNumber, EventRecord& e) {
        ProtocolRow row;
        if (auto st = decoder_.decode(recordNumber, row); !st)
            return st;
        e.julianDay = row.julianDay;
        e.secondOfDay = row.secondOfDay.value_or(0);
        e.eventText = events_.intern(row.event.value_or(QByteArrayView()));
        e.frame = row.frame.value_or(0);
        e.device = row.device.value_or(kNoValue);
        e.reference = row.reference.value_or(kNoValue);
        // A reference's rows mostly repeat its description.
        e.description = row.description ? descriptions_.intern(*row.description, e.reference) : 0;
        // Narrowed to float, which keeps about seven significant digits. A missing value gets the
        // mark that summariseEvents skips.
        e.value = row.value ? static_cast<float>(*row.value) : float(kNoValue);
        return {};
    }

private:
    ProtocolRowDecoder decoder_;
    TextInterner events_;
    TextInterner descriptions_;
};

// Sorts the events as the query's ORDER BY says; rows with equal keys keep the order in
// which they were written, as the engine does.
Status sortEvents(EventSet& set, const QList<dbengine::OrderKey>& keys, const QString& path) {
    // Without an ORDER BY, or with fewer than two events, the written order stands.
    if (keys.isEmpty() || set.events.size() < 2)
        return {};
    // Ranks of the texts in the engine's case-blind order.
    auto ranks = [](const QStringList& texts) {
        // Sorts the numbers of the texts, not the texts, so that events can later be compared by
        // rank without touching strings. For "Stop", "alarm", "ALARM" the order is 1, 2, 0.
        std::vector<quint32> order(static_cast<size_t>(texts.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<quint32>(i);
        std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            return QString::compare(texts[a], texts[b], Qt::CaseInsensitive) < 0;
        });
        std::vector<quint32> rank(order.size());
        for (size_t r = 0; r < order.size(); ++r) {
            // Texts that differ only in case share a rank, so that the next sort key decides
            // between them. In the example both alarms get 0 and "Stop" gets 2; the gap does no
            // harm, as only the order of ranks counts.
            const bool same = r > 0 && QString::compare(texts[order[r]], texts[order[r - 1]],
                                                        Qt::CaseInsensitive) == 0;
            rank[order[r]] = same ? rank[order[r - 1]] : static_cast<quint32>(r);
        }
        return rank;
    };
    QStringList eventTexts;
    for (const EventText& t : set.eventTexts)
        eventTexts.append(t.text);
    const std::vector<quint32> eventRank = ranks(eventTexts);
    const std::vector<quint32> descriptionRank = ranks(set.descriptions);

    enum class Field { Date, Time, Event, Description, Frame, Device, Reference, Value };
    struct SortKey {
        Field field;
        bool descending;
    };
    QList<SortKey> sortKeys;
    // Each key is matched to a field once, before sorting. The value goes by the name this file
    // uses for it, and a key outside the list is an error, so that no part of the ORDER BY is
    // silently dropped.
    for (const dbengine::OrderKey& k : keys) {
        const std::pair<const QString&, Field> known[] = {
            {schema::kEventDate, Field::Date},      {schema::kEventTime, Field::Time},
            {schema::kEvent, Field::Event},         {schema::kDescription, Field::Description},
            {schema::kFrame, Field::Frame},         {schema::kDevice, Field::Device},
            {schema::kReference, Field::Reference}, {set.valueFieldName, Field::Value}};
        const auto* found = std::find_if(std::begin(known), std::end(known), [&](const auto& p) {
            return k.field.compare(p.first, Qt::CaseInsensitive) == 0;
        });
        if (found == std::end(known))
            return makeError(ErrorCode::QuerySyntax,
                             QStringLiteral("Файл \"%1\": упорядочение по полю %2 не "
                                            "поддерживается.")
                                 .arg(fileName(path), k.field));
        sortKeys.append({found->second, k.descending});
    }
    // A double holds the 32-bit ranks and the float values exactly, so one comparison serves all
    // the fields.
    auto keyOf = [&](const EventRecord& e, Field field) -> double {
        switch (field) {
        case Field::Date:
            return e.julianDay;
        case Field::Time:
            return e.secondOfDay;
        case Field::Event:
            return eventRank[e.eventText];
        case Field::Description:
            return descriptionRank[e.description];
        case Field::Frame:
            return e.frame;
        case Field::Device:
            return e.device;
        case Field::Reference:
            return e.reference;
        case Field::Value:
            return e.value;
        }
        return 0.0;
    };
    // The first key that differs decides. Events equal in every key must compare as false both
    // ways: the sort requires it, and the stable sort then keeps their written order.
    auto before = [&](const EventRecord& a, const EventRecord& b) {
        for (const SortKey& k : sortKeys) {
            const double x = keyOf(a, k.field);
            const double y = keyOf(b, k.field);
            if (x != y)
                return k.descending ? x > y : x < y;
        }
        return false;
    };
    // Protocols are written in time order: mostly nothing to do.
    if (!std::is_sorted(set.events.begin(), set.events.end(), before))
        std::stable_sort(set.events.begin(), set.events.end(), before);
    return {};
}

} // namespace

// Expects the events in their final order with their texts classified. Without any value, the
// texts of the largest and smallest are left untouched.
void summariseEvents(EventSet& set) {
    float maxValue = 0.0F;
    float minValue = 0.0F;
    bool anyValue = false;
    std::vector<bool> logged;
    for (const EventRecord& e : set.events) {
        // The reference becomes an index below, so negative ones have to be kept out.
        if (set.kind(e) == EventKind::ValueSaved && e.reference >= 0) {
            const auto r = static_cast<size_t>(e.reference);
            // The flags grow on demand: reference 5 with three flags makes six, the new ones
            // false.
            if (r >= set.savedValueFlags.size())
                set.savedValueFlags.resize(r + 1, false);
            // The flag lets each reference into the list once, in the order in which they first
            // appear.
            if (!set.savedValueFlags[r]) {
                set.savedValueFlags[r] = true;
                set.loggedReferences.append(e.reference);
            }
        }
        // Events without a value carry this mark, which must not count as a measurement.
        if (e.value != float(kNoValue)) {
            // The first value sets both extremes, so the starting zeros never take part: -5 and -2
            // give a largest value of -2, not 0.
            if (!anyValue || e.value > maxValue)
                maxValue = e.value;
            if (!anyValue || e.value < minValue)
                minValue = e.value;
            anyValue = true;
        }
    }
    // The texts of the largest and smallest values are the rounded display values; the
    // smallest is left out when it reads the same as the largest.
    if (anyValue) {
        set.maxText = formatValue(maxValue);
        set.minText = formatValue(minValue);
        if (readValue(set.minText) == readValue(set.maxText))
            set.minText.clear();
    }
}

// The old field wins when a table has both. With neither, the answer is the current name, and
// checkProtocolTable then reports that name as missing.
QString valueFieldOf(const dbengine::TableDef& protocol) {
    return protocol.hasField(schema::kOldValue) ? schema::kOldValue : schema::kEventValue;
}

Status checkProtocolTable(dbengine::Database& db, const QString& path) {
    auto has = db.hasTable(schema::kProtocol);
    if (!has)
        return readFailed(path, has.error());
    if (!*has)
        return notAProtocol(path, QStringLiteral("в нём нет таблицы событий Protocol"));
    auto def = db.tableDef(schema::kProtocol);
    if (!def)
        return readFailed(path, def.error());
    // Only the description may be missing. Dates may also be declared as text at this point; the
    // rows are checked when they are decoded.
    return checkFields(*def, path,
                       {{schema::kEventDate, true, holdsDateTime, "дата/время"},
                        {schema::kEventTime, true, holdsDateTime, "дата/время"},
                        {schema::kEvent, true, isText, "текст"},
                        {schema::kFrame, true, isWhole, "целое число"},
                        {schema::kDevice, true, isWhole, "целое число"},
                        {schema::kReference, true, isWhole, "целое число"},
                        {schema::kDescription, false, isText, "текст"},
                        {valueFieldOf(*def), true, isNumber, "число"}});
}

// A file without the references table gives an empty list, not an error.
Result<QList<ReferenceInfo>> readReferences(dbengine::Database& db, const QString& path) {
    QList<ReferenceInfo> references;
    auto has = db.hasTable(schema::kReferences);
    if (!has)
        return readFailed(path, has.error());
    if (!*has)
        return references;
    auto def = db.tableDef(schema::kReferences);
    if (!def)
        return readFailed(path, def.error());
    if (auto st = checkFields(*def, path,
                              {{schema::kPos, true, isWhole, "целое число"},
                               {schema::kDescription, false, isText, "текст"}});
        !st)
        return st.error();
    auto cursor = db.openCursor(schema::kReferences);
    if (!cursor)
        return readFailed(path, cursor.error());
    const int pos = cursor->indexOf(schema::kPos);
    const int description = cursor->indexOf(schema::kDescription);
    // The rows are checked as the events are: what a merge file can hold, a file may hold.
    FieldReader fields(*cursor, path, schema::kReferences);
    // Records are counted from 1, and the number is handed to the field reader before the row's
    // fields are read.
    for (qint64 n = 1;; ++n) {
        auto row = cursor->next();
        if (!row)
            return readFailed(path, row.error());
        if (!*row)
            break;
        fields.setRecord(n);
        std::optional<qint16> number;
        std::optional<QByteArrayView> text;
        if (auto st = fields.whole(pos, number); !st)
            return st.error();
        if (auto st = fields.text(description, kDescriptionSize, text); !st)
            return st.error();
        ReferenceInfo info;
        // A row without a position counts as position 0.
        info.pos = number.value_or(0);
        if (text)
            info.description = QString::fromUtf8(*text);
        // The colour comes from the row's place in the table, not its position number, and is
        // taken before the append, so the first row gets place 0.
        info.colorIndex = referenceColorIndex(references.size());
        references.append(std::move(info));
    }
    return references;
}

// A database returned from here has passed checkProtocolTable. A missing file and a file that is
// no database get messages of their own; other errors keep the engine's text.
Result<dbengine::Database> openProtocol(const QString& path) {
    auto db = dbengine::Database::openForReading(path);
    if (!db) {
        const dbengine::Error& e = db.error();
        if (e.code == ErrorCode::NotFound)
            return makeError(e.code, QStringLiteral("Файл \"%1\" не найден.").arg(path));
        if (e.code == ErrorCode::NotADatabase)
            return notAProtocol(path, QStringLiteral("это не база данных"));
        return readFailed(path, e);
    }
    if (auto st = checkProtocolTable(*db, path); !st)
        return st.error();
    return db;
}

// All or nothing: an error in any row drops what was read so far and returns only the error.
Result<std::unique_ptr<EventSet>> readEvents(const QString& path, const QString& query,
                                             const ProgressFn& progress) {
    auto db = openProtocol(path);
    if (!db)
        return db.error();
    auto set = std::make_unique<EventSet>();
    set->databasePath = path;
    set->currentQuery = query;
    set->valueFieldName = valueFieldOf(db->tableDef(schema::kProtocol).value());
    auto references = readReferences(*db, path);
    if (!references)
        return references.error();
    set->references = std::move(references).value();

    // The rows are taken as written, and the ORDER BY is carried out by sortEvents from the
    // cursor's order keys.
    auto cursor = db->openCursor(query, dbengine::CursorOrder::Written);
    if (!cursor)
        return readFailed(path, cursor.error());
    // The query comes from the caller and may name another table, whose rows could not be decoded
    // as events.
    if (cursor->tableName().compare(schema::kProtocol, Qt::CaseInsensitive) != 0)
        return makeError(
            ErrorCode::QuerySyntax,
            QStringLiteral("Запрос читает не таблицу событий Protocol: %1").arg(query));
    auto columns = ProtocolColumns::of(*cursor, set->valueFieldName, query);
    if (!columns)
        return columns.error();
    // Room and progress from the row keys: a count would read the whole table once more.
    auto bound = db->rowCountBound(schema::kProtocol);
    if (!bound)
        return readFailed(path, bound.error());
    // An upper bound, so it serves for room and progress but not as the number of events.
    const qint64 total = *bound;
    QStringList eventTexts;
    RowReader reader(*cursor, *columns, path, eventTexts, set->descriptions);
    set->events.reserve(static_cast<size_t>(total));
    int shown = -1;
    for (qint64 n = 1;; ++n) {
        auto row = cursor->next();
        if (!row)
            return readFailed(path, row.error());
        if (!*row)
            break;
        EventRecord e;
        if (auto st = reader.read(n, e); !st)
            return st.error();
        set->events.push_back(e);
        // True for every 4096th row, which keeps the reporting cheap. With a bound of 8192, row
        // 4096 reports 50. The bound may be 0, hence the divisor of at least 1.
        if (progress && (n & 0xfff) == 0) {
            const int percent = int(std::min<qint64>(100, n * 100 / std::max<qint64>(total, 1)));
            if (percent != shown)
                progress(shown = percent);
        }
    }
    // Gives back the room that the bound reserved beyond the rows actually read.
    set->events.shrink_to_fit();
    // Each distinct text is classified once, not once per row. The order is kept, so the numbers
    // stored in the events index this list too.
    for (const QString& text : eventTexts)
        set->eventTexts.append({text, classifyEvent(text)});
    if (auto st = sortEvents(*set, cursor->orderKeys(), path); !st)
        return st.error();
    summariseEvents(*set);
    // The loop reports only at every 4096th row and against a bound, so it may stop short of 100
    // or report nothing at all.
    if (progress)
        progress(100);
    return set;
}

} // namespace els
