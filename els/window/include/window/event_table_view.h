#pragma once

// The table page: the grid of the loaded events, read-only, with the columns and widths of
// the viewer; its current record moves the graph cursor.

#include <QTableView>

namespace els::window {

class EventTableModel;

class EventTableView : public QTableView {
    Q_OBJECT
public:
    explicit EventTableView(EventTableModel* model, QWidget* parent = nullptr);

    // The current record, -1 without one.
    int currentRecord() const;
    void setCurrentRecord(int row);

Q_SIGNALS:
    void currentRecordChanged(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyColumnWidths();
    bool widthsApplied_ = false;
};

} // namespace els::window
