/*
 * Presents the shared event set as a flat read-only table, one row an event. Cell texts are made
 * on demand from the set and not stored. Without a set there are no rows, but the columns and
 * their headers remain.
 */
#include "window/event_table_model.h"

namespace els::window {

EventTableModel::EventTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void EventTableModel::setEventSet(std::shared_ptr<const EventSet> set) {
    // The swap must stay between the two reset calls, so that views drop their indexes into the
    // old set and read the new one.
    beginResetModel();
    set_ = std::move(set);
    endResetModel();
}

int EventTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !set_ ? 0 : int(set_->size());
}

int EventTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Needs a set and a row within it. Seven significant digits hide the noise of widening a float:
// 0.1f shows as 0.1, not 0.1000000015.
QString EventTableModel::cellText(int row, int column) const {
    const EventRecord& e = set_->at(row);
    switch (column) {
    case Date:
        return e.date().toString(QStringLiteral("dd.MM.yyyy"));
    case Time:
        return e.time().toString(QStringLiteral("HH:mm:ss"));
    case Event:
        return set_->eventText(e);
    case Reference:
        return e.reference == kNoValue ? QString() : QString::number(e.reference);
    case Description:
        return set_->description(e);
    case Value:
        // The value as the engine shows a number: no format, a point as separator.
        return e.value == float(kNoValue) ? QString() : QString::number(double(e.value), 'g', 7);
    default:
        return {};
    }
}

QVariant EventTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !set_)
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant EventTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // Indexed by section, so the order must be that of the column enumeration.
    static const char* const headers[] = {"ДАТА",   "ВРЕМЯ",    "СОБЫТИЕ",
                                          "ССЫЛКА", "ОПИСАНИЕ", "ЗНАЧЕНИЕ"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(headers[section]);
}

} // namespace els::window
