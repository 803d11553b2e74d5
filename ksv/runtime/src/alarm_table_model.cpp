/*
 * Shows the alarm list as a table: one row for an alarm, in the list's own order, with texts for
 * display and for screen readers. The model keeps no copy of the rows; data and rowCount read the
 * list at the time of the call. A change of the list resets the views, while a new reading
 * refreshes just the cells that name it.
 */
#include "runtime/alarm_table_model.h"

namespace ksv::runtime {

QString AlarmTimeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
}

QString AlarmColumnText(const AlarmEntry& e, int column) {
    switch (column) {
    case AlarmTableModel::kRaised:
        return AlarmTimeText(e.raisedAt);
    case AlarmTableModel::kDescription:
        return e.description.trimmed();
    case AlarmTableModel::kValue:
        return e.valueText.trimmed();
    case AlarmTableModel::kLimits:
        return e.limitsText;
    case AlarmTableModel::kClass:
        return AlarmClassText(e.alarmClass);
    case AlarmTableModel::kCondition:
        return AlarmConditionText(e.condition);
    default:
        return {};
    }
}

// Joins the row into one sentence for a screen reader. The parts come from AlarmColumnText, so
// they match what the cells show.
QString AlarmRowDescription(const AlarmEntry& e) {
    return QStringLiteral("%1, %2, значение %3, %4, %5, с %6")
        .arg(AlarmColumnText(e, AlarmTableModel::kDescription),
             AlarmColumnText(e, AlarmTableModel::kClass),
             AlarmColumnText(e, AlarmTableModel::kValue),
             AlarmColumnText(e, AlarmTableModel::kLimits),
             AlarmColumnText(e, AlarmTableModel::kCondition),
             AlarmColumnText(e, AlarmTableModel::kRaised));
}

AlarmTableModel::AlarmTableModel(const AlarmList& alarms, QObject* parent)
    : QAbstractTableModel(parent), alarms_(alarms) {
    // The list changes whole (rows move with their condition): the views take it anew.
    connect(&alarms_, &AlarmList::changed, this, [this] {
        // A reset invalidates the views' indexes, selection included, so a mere new reading takes
        // the lighter path below.
        beginResetModel();
        endResetModel();
    });
    // The signal names a reference, not a row, since rows move when sorted; a reference without a
    // row is skipped.
    connect(&alarms_, &AlarmList::valueChanged, this, [this](int reference) {
        if (const int row = rowOf(reference); row >= 0) {
            const QModelIndex value = index(row, kValue);
            Q_EMIT dataChanged(value, value, {Qt::DisplayRole, Qt::AccessibleTextRole});
            // The description column's accessible text names the value too.
            const QModelIndex description = index(row, kDescription);
            Q_EMIT dataChanged(description, description, {Qt::AccessibleTextRole});
        }
    });
}

// The table is flat: Qt expects 0 children under a valid parent.
int AlarmTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(alarms_.entries().size());
}

int AlarmTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// Null for a row outside the list. The pointer goes into the list's storage, so use it before the
// list changes.
const AlarmEntry* AlarmTableModel::entryAt(int row) const {
    return row >= 0 && row < rowCount() ? &alarms_.entries()[static_cast<std::size_t>(row)]
                                        : nullptr;
}

int AlarmTableModel::rowOf(int reference) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (entryAt(row)->reference == reference) {
            return row;
        }
    }
    return -1;
}

// An invalid index or a row that has gone yields an empty QVariant. The three custom roles hand
// out plain numbers, so a view can judge a row without reading its texts.
QVariant AlarmTableModel::data(const QModelIndex& index, int role) const {
    const AlarmEntry* e = index.isValid() ? entryAt(index.row()) : nullptr;
    if (e == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return AlarmColumnText(*e, index.column());
    case Qt::AccessibleTextRole:
        return index.column() == kDescription ? AlarmRowDescription(*e)
                                              : AlarmColumnText(*e, index.column());
    case ReferenceRole:
        return e->reference;
    case ClassRole:
        return e->alarmClass;
    case ConditionRole:
        return static_cast<int>(e->condition);
    default:
        return {};
    }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // The base class numbers the rows from 1 in the vertical header.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case kRaised:
        return QStringLiteral("Время");
    case kDescription:
        return QStringLiteral("Описание");
    case kValue:
        return QStringLiteral("Значение");
    case kLimits:
        return QStringLiteral("Границы");
    case kClass:
        return QStringLiteral("Класс");
    case kCondition:
        return QStringLiteral("Состояние");
    default:
        return {};
    }
}

} // namespace ksv::runtime
