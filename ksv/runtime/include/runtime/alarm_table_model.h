#pragma once

#include "runtime/alarm_list.h"

#include <QAbstractTableModel>

namespace ksv::runtime {

// The alarm list as a table, in the list's order (condition, class, time raised). QtCore
// only: the window's table shows it, and any other view may.
class AlarmTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kRaised, kDescription, kValue, kLimits, kClass, kCondition, kColumnCount };
    enum Role {
        ReferenceRole = Qt::UserRole + 1, // the reference's index
        ClassRole,                        // kLowWarning, kHighWarning or kOutside
        ConditionRole,                    // AlarmCondition as int
    };

    explicit AlarmTableModel(const AlarmList& alarms, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The row of `reference`, or -1.
    int rowOf(int reference) const;
    const AlarmEntry* entryAt(int row) const;

private:
    const AlarmList& alarms_;
};

// The text of `column` of a row, as the table shows it.
QString AlarmColumnText(const AlarmEntry& entry, int column);
// A time of the list (raised, acknowledged) as the table writes it; empty for none.
QString AlarmTimeText(const QDateTime& time);
// A row's text for a screen reader: every column in one sentence.
QString AlarmRowDescription(const AlarmEntry& entry);

} // namespace ksv::runtime
