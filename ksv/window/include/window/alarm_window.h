// The window "Тревоги": the references in alarm, one row each, the rows that wait for an
// answer blinking in their class's colour; "Квитировать" answers the selected one (also
// Enter or Space in the table), "Квитировать все" every one. It docks beside the scheme.
#pragma once

#include <runtime/alarm_horn.h>
#include <runtime/alarm_list.h>
#include <runtime/alarm_table_model.h>

#include <QColor>
#include <QDockWidget>
#include <QTimer>

#include <functional>

class QPushButton;
class QTableView;

namespace ksv::window {

// How a row looks: background (invalid: the table's own) and text colour.
struct AlarmRowLook {
    QColor background;
    QColor text;
};
// A row of `alarmClass` in `condition`; `blinkPhase` is the highlighted half of the blink,
// which only rows waiting while active show.
AlarmRowLook RowLook(int alarmClass, runtime::AlarmCondition condition, bool blinkPhase);

// The main window's notice with the count of alarms waiting for an answer.
QString NoticeText(int waiting);
// The text of "Тревоги" in the menu and on its toolbar key.
QString AlarmsCommandText(int waiting);

// The horn through the desktop's bell (no sound device is needed): a yellow alarm rings once,
// a red one three times in quick succession.
class BellHorn final : public QObject, public runtime::HornSound {
public:
    static constexpr int kRedRings = 3;
    static constexpr int kRingGapMs = 180;

    explicit BellHorn(QObject* parent = nullptr) : QObject(parent) {}
    void sound(runtime::HornTone tone) override;
};

inline constexpr int kAlarmWindowHelpContext = 92;
inline constexpr int kAlarmBlinkMs = 500;
// The height the window first takes under the scheme, in pixels.
inline constexpr int kAlarmWindowHeight = 180;

class AlarmWindow : public QDockWidget {
    Q_OBJECT

public:
    using Acknowledge = std::function<void(int reference)>;
    using AcknowledgeAll = std::function<void()>;

    AlarmWindow(const runtime::AlarmList& alarms, Acknowledge acknowledge,
                AcknowledgeAll acknowledgeAll, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    QPushButton* acknowledgeButton() const { return acknowledge_; }
    QPushButton* acknowledgeAllButton() const { return acknowledgeAll_; }
    bool blinkPhase() const { return blinkPhase_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AcknowledgeCurrent();
    void ListChanged();
    void UpdateButtons();
    void Blink();
    int CurrentReference() const;

    const runtime::AlarmList& alarms_;
    Acknowledge acknowledgeOne_;
    AcknowledgeAll acknowledgeEvery_;
    runtime::AlarmTableModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* acknowledge_ = nullptr;
    QPushButton* acknowledgeAll_ = nullptr;
    QTimer blink_;
    bool blinkPhase_ = false;
    int keptReference_ = 0; // the selected row's reference across a change of the list
};

} // namespace ksv::window
