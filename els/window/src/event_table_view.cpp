/*
 * Shows the events of an EventTableModel as a read-only table in which one whole row is the
 * current record. The constructor ties three signals together: a model reset selects the first
 * record, a change of the current row goes out as currentRecordChanged, and resizing one row
 * resizes them all. Column widths wait for the first show and are then left alone.
 */
#include "window/event_table_view.h"

#include "window/event_table_model.h"
#include "window/twips.h"

#include <QHeaderView>
#include <QStyle>

namespace els::window {

EventTableView::EventTableView(EventTableModel* model, QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("DBGrid1"));
    setAccessibleName(QStringLiteral("Таблица событий"));
    setModel(model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Interactive);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    // Rows are resized all at once: dragging one row's edge sets the height of every row.
    connect(rows, &QHeaderView::sectionResized, this, [rows](int, int, int newSize) {
        // Zero is skipped because a hidden section reports that size. The comparison with the
        // default ends the recursion: setting a new default resizes the rows, which brings this
        // handler back with the same size.
        if (newSize > 0 && newSize != rows->defaultSectionSize())
            rows->setDefaultSectionSize(newSize);
    });
    // Connected after setModel, so the view's own handling of the reset, which drops the current
    // index, has run before row 0 is chosen. An empty model leaves no current record.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (this->model()->rowCount() > 0)
            setCurrentRecord(0);
    });
    // The selection model is the one setModel created above; this connection must therefore come
    // after that call.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                Q_EMIT currentRecordChanged(current.isValid() ? current.row() : -1);
            });
}

int EventTableView::currentRecord() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void EventTableView::setCurrentRecord(int row) {
    if (row < 0 || row >= model()->rowCount())
        return;
    // An invalid index has column -1, which becomes 0; otherwise the current column is kept, so a
    // jump to another record does not change it.
    const int column = std::max(currentIndex().column(), 0);
    setCurrentIndex(model()->index(row, column));
    scrollTo(currentIndex());
}

void EventTableView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // The table sits on a page that can be hidden and shown again; the flag keeps widths the user
    // has dragged since the first time.
    if (!widthsApplied_) {
        applyColumnWidths();
        widthsApplied_ = true;
    }
}

void EventTableView::applyColumnWidths() {
    static constexpr int kTwips[EventTableModel::ColumnCount] = {900, 700, 4300, 800, 1000, 1000};
    // The widths of the layout, or what a date and a time need in this font.
    const QFontMetrics metrics(font());
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    const QString samples[EventTableModel::ColumnCount] = {QStringLiteral("00.00.0000"),
                                                           QStringLiteral("00:00:00"),
                                                           QString(),
                                                           QString(),
                                                           QString(),
                                                           QString()};
    // The wider of the two wins. At 96 dpi 900 twips are 60 pixels; a sample 62 pixels wide with a
    // padding of 14 needs 76, so the column gets 76. An empty sample contributes only the padding.
    for (int c = 0; c < EventTableModel::ColumnCount; ++c)
        setColumnWidth(c, std::max(twipsToPixels(this, kTwips[c]),
                                   metrics.horizontalAdvance(samples[c]) + padding));
    // The descriptions are the longest texts: their column takes the width the others leave.
    horizontalHeader()->setSectionResizeMode(EventTableModel::Description, QHeaderView::Stretch);
}

} // namespace els::window
