#pragma once

// The table of the loaded events: a model over the EventSet in memory, so a million rows
// scroll as smoothly as ten.

#include <reader/event_set.h>

#include <QAbstractTableModel>

#include <memory>

namespace els::window {

class EventTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, Time, Event, Reference, Description, Value, ColumnCount };

    explicit EventTableModel(QObject* parent = nullptr);

    void setEventSet(std::shared_ptr<const EventSet> set);
    const EventSet* eventSet() const { return set_.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text a cell shows.
    QString cellText(int row, int column) const;

private:
    std::shared_ptr<const EventSet> set_;
};

} // namespace els::window
