#pragma once

// `FormKrit`, "Выбор событий для просмотра": which kinds of events, which references and
// which time window to load.

#include <reader/selection_query.h>

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace els::window {

// Where the time boxes start: the first and the last event of the last open.
struct SelectionRange {
    QDate fromDate;
    QTime fromTime;
    QDate toDate;
    QTime toTime;
};

class SelectionDialog : public QDialog {
    Q_OBJECT
public:
    // `referenceNames`: the list text of each entry of state.selectableReferences.
    // `allEvents`: "Все события" is checked, so every item starts selected.
    SelectionDialog(const SelectionState& state, const QStringList& referenceNames,
                    const SelectionRange& range, bool allEvents, QWidget* parent = nullptr);

    // The state after "Старт".
    const SelectionState& state() const { return state_; }

    QListWidget* list() const { return list_; }
    QCheckBox* timeCheck() const { return timeCheck_; }
    QLineEdit* fromTime() const { return fromTime_; }
    QLineEdit* fromDate() const { return fromDate_; }
    QLineEdit* toTime() const { return toTime_; }
    QLineEdit* toDate() const { return toDate_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* invertButton() const { return invert_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    // `AnalStart`: "Старт" only with an item selected and, with the time window on, four
    // readable texts.
    void analStart();
    void startPressed();
    void invertSelection();
    void timeCheckToggled(bool on);

    SelectionState state_;
    QListWidget* list_ = nullptr;
    QCheckBox* timeCheck_ = nullptr;
    QLineEdit* fromTime_ = nullptr;
    QLineEdit* fromDate_ = nullptr;
    QLineEdit* toTime_ = nullptr;
    QLineEdit* toDate_ = nullptr;
    QPushButton* invert_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace els::window
