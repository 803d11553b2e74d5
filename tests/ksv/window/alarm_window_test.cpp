// The window "Тревоги" in the main window (offscreen): a value across a limit and back, the
// row, its blinking, the answer from the keyboard, the counts on the notice and the key.
#include "window_fixture.h"

#include <help/help_window.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ksv::window {
namespace {

using runtime::AlarmCondition;
using testing::kDevice;
using testing::ProtocolEvents;
using testing::RunUntil;
using testing::WindowRig;

// Checks the colours as a plain function of class, condition and blink phase, without a window. An
// active alarm has its colour in one phase and none in the other, an acknowledged one keeps it in
// both, and a returned one has coloured text only.
TEST(AlarmRowLook, BlinkingOnlyWhileActiveAndUnanswered) {
    struct Case {
        int alarmClass;
        AlarmCondition condition;
        // The half of the blink: true is the coloured half. It should make a difference only while
        // the condition is Active.
        bool phase;
        // A default QColor is invalid and means that the table's own colour is used.
        QColor background;
        QColor text;
    };
    // For kOutside and Active, phase true gives white on red and phase false gives no colours at
    // all. For kLowWarning and Acknowledged, phase false still gives black on yellow.
    const Case cases[] = {
        {runtime::kOutside, AlarmCondition::Active, true, QColor(255, 0, 0), QColor(Qt::white)},
        {runtime::kOutside, AlarmCondition::Active, false, QColor(), QColor()},
        {runtime::kHighWarning, AlarmCondition::Active, true, QColor(255, 255, 0),
         QColor(Qt::black)},
        {runtime::kLowWarning, AlarmCondition::Acknowledged, false, QColor(255, 255, 0),
         QColor(Qt::black)},
        {runtime::kOutside, AlarmCondition::Acknowledged, true, QColor(255, 0, 0),
         QColor(Qt::white)},
        {runtime::kOutside, AlarmCondition::Returned, true, QColor(), QColor(176, 0, 0)},
        {runtime::kLowWarning, AlarmCondition::Returned, false, QColor(), QColor(128, 96, 0)},
    };
    for (const Case& c : cases) {
        const AlarmRowLook look = RowLook(c.alarmClass, c.condition, c.phase);
        EXPECT_EQ(look.background, c.background) << c.alarmClass << int(c.condition) << c.phase;
        EXPECT_EQ(look.text, c.text) << c.alarmClass << int(c.condition) << c.phase;
    }
    // Zero unanswered alarms leaves the count out of both texts, so no "0" is ever shown.
    EXPECT_EQ(NoticeText(0), QStringLiteral("ОЗНАКОМЬТЕСЬ С СООБЩЕНИЕМ"));
    EXPECT_EQ(NoticeText(2), QStringLiteral("ОЗНАКОМЬТЕСЬ С СООБЩЕНИЕМ\nНЕ КВИТИРОВАНО ТРЕВОГ: 2"));
    EXPECT_EQ(AlarmsCommandText(0), QStringLiteral("&Тревоги"));
    EXPECT_EQ(AlarmsCommandText(3), QStringLiteral("&Тревоги: 3"));
}

// Follows one row through both ways out: acknowledged and then back in range, and back in range
// and then acknowledged. The steps build on each other, since the device text set last stays in
// force until the next set().
TEST(AlarmWindow, ARowAppearsBlinksIsAcknowledgedFromTheKeyboardAndLeaves) {
    WindowRig rig(QStringLiteral("/RUN %P"));
    MainWindow& w = *rig.window;
    AlarmWindow& alarms = *w.alarmWindow();
    QTableView* table = alarms.table();
    QAction* key = w.action(QStringLiteral("Alarms"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    // The first value, 15.0, lies within 10 to 20 and is set before the window shows, so the first
    // poll cannot raise an alarm.
    rig.devices.set(kDevice, QStringLiteral("15.0 \r1.0 \r"));
    w.show();
    // Waiting for a real poll gives the checks below their meaning: the list is empty because the
    // value was good, not because nothing had been read yet.
    ASSERT_TRUE(RunUntil([&] { return rig.devices.polls() > 0; }));
    EXPECT_FALSE(alarms.isVisible());
    EXPECT_EQ(table->model()->rowCount(), 0);

    rig.devices.set(kDevice, QStringLiteral("25.0 \r1.0 \r")); // above the range 10..20
    ASSERT_TRUE(RunUntil([&] { return table->model()->rowCount() == 1; }));
    EXPECT_TRUE(alarms.isVisible()) << "a new alarm shows the list";
    EXPECT_TRUE(key->isChecked());
    const QAbstractItemModel& rows = *table->model();
    EXPECT_EQ(rows.index(0, runtime::AlarmTableModel::kValue).data().toString(), "25.0");
    EXPECT_EQ(rows.index(0, runtime::AlarmTableModel::kLimits).data().toString(), "от 10 до 20");
    EXPECT_EQ(rows.index(0, runtime::AlarmTableModel::kClass).data().toString(), "вне диапазона");
    EXPECT_EQ(rows.index(0, runtime::AlarmTableModel::kCondition).data().toString(),
              "не квитирована");
    // The accessible text carries the class and the value, so a screen reader tells what the
    // colours show.
    EXPECT_TRUE(rows.index(0, runtime::AlarmTableModel::kDescription)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .contains(QStringLiteral("вне диапазона, значение 25.0")));
    EXPECT_EQ(key->text(), QStringLiteral("&Тревоги: 1"));
    EXPECT_TRUE(w.notice()->text().endsWith(QStringLiteral("НЕ КВИТИРОВАНО ТРЕВОГ: 1")));
    // The row blinks: red, then the table's own colour.
    ASSERT_TRUE(RunUntil([&] {
        // The red half is awaited first and the plain half after it, so passing both proves a
        // change and not one steady state. In the plain half the model returns no background at
        // all.
        return rows.index(0, 0).data(Qt::BackgroundRole).value<QColor>() == QColor(255, 0, 0);
    }));
    ASSERT_TRUE(RunUntil([&] { return !rows.index(0, 0).data(Qt::BackgroundRole).isValid(); }));

    // Ctrl+T takes the keyboard to the list; Enter acknowledges the selected row.
    w.messageWindow()->okButton()->click();
    QApplication::setActiveWindow(&w); // the window manager's part, offscreen
    w.surface()->setFocus();
    // The list was opened by the alarm itself, so the first press hides it and only the second
    // brings it back with the focus.
    QTest::keyClick(w.surface(), Qt::Key_T, Qt::ControlModifier); // hides
    EXPECT_FALSE(alarms.isVisible());
    QTest::keyClick(w.surface(), Qt::Key_T, Qt::ControlModifier); // shows, with the keyboard in it
    EXPECT_TRUE(alarms.isVisible());
    ASSERT_TRUE(RunUntil([&] { return table->hasFocus(); }));
    EXPECT_TRUE(alarms.acknowledgeButton()->isEnabled());
    // The test selects nothing, so the window must have a current row already for Enter to work.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(rows.index(0, runtime::AlarmTableModel::kCondition).data().toString(), "квитирована");
    // Read once without waiting, because an acknowledged row is red in both phases.
    EXPECT_EQ(rows.index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(alarms.acknowledgeButton()->isEnabled());
    EXPECT_FALSE(alarms.acknowledgeAllButton()->isEnabled());
    // The row is still in the list, but the counts include unanswered alarms only, so the number
    // disappears.
    EXPECT_EQ(key->text(), QStringLiteral("&Тревоги"));
    EXPECT_EQ(w.notice()->text(), QStringLiteral("ОЗНАКОМЬТЕСЬ С СООБЩЕНИЕМ"));
    const QString login = w.runner().operatorLogin();
    EXPECT_TRUE(ProtocolEvents(rig.ProtocolPath())
                    .contains(QStringLiteral("Квитирование тревоги (%1)").arg(login)));

    // Back in range and acknowledged: the row leaves.
    rig.devices.set(kDevice, QStringLiteral("15.0 \r1.0 \r"));
    ASSERT_TRUE(RunUntil([&] { return table->model()->rowCount() == 0; }));

    // Out again, back before anyone answered: the row waits, then "Квитировать все".
    rig.devices.set(kDevice, QStringLiteral("5.0 \r1.0 \r"));
    // The row must appear before the value goes back. Otherwise no poll might ever see the 5.0,
    // and there would be no alarm to wait for.
    ASSERT_TRUE(RunUntil([&] { return table->model()->rowCount() == 1; }));
    rig.devices.set(kDevice, QStringLiteral("15.0 \r1.0 \r"));
    ASSERT_TRUE(RunUntil([&] {
        return rows.index(0, runtime::AlarmTableModel::kCondition).data().toString() ==
               QStringLiteral("в норме, не квитирована");
    }));
    // An alarm that is over but unanswered still counts as one.
    EXPECT_EQ(key->text(), QStringLiteral("&Тревоги: 1"));
    // The value is back in range already, so the answer was the last thing the row waited for, and
    // it leaves at once.
    alarms.acknowledgeAllButton()->click();
    EXPECT_EQ(table->model()->rowCount(), 0);
    // One entry from Enter on the first alarm and one from the button on the second.
    EXPECT_EQ(ProtocolEvents(rig.ProtocolPath())
                  .count(QStringLiteral("Квитирование тревоги (%1)").arg(login)),
              2);
}

// Sets the horn from the menu, saves, and reads the project again to see that the choice was
// stored.
TEST(AlarmWindow, TheHornIsASettingOfTheProject) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    w.OpenProcessFile(rig.projectPath);
    EXPECT_TRUE(w.action(QStringLiteral("mnuHornOff"))->isChecked());
    w.action(QStringLiteral("mnuHornRepeat"))->trigger();
    EXPECT_EQ(w.model().AlarmHorn, kHornRepeat);
    EXPECT_TRUE(w.model().ProjectChanged);
    w.SaveProject();
    // Moves the setting in memory away from what was saved. The Repeat found after reading can
    // then come only from the project on disk.
    w.action(QStringLiteral("mnuHornOnce"))->trigger();
    // Read again: the stored setting, checked in the menu.
    w.model().ProjectChanged = false;
    w.OpenProcessFile(rig.projectPath);
    EXPECT_EQ(w.model().AlarmHorn, kHornRepeat);
    EXPECT_TRUE(w.action(QStringLiteral("mnuHornRepeat"))->isChecked());
}

// The next widget that Tab reaches after `from`.
QWidget* NextTabStop(QWidget* from) {
    // The focus chain is a ring, so the walk ends at the start and returns `from` itself if
    // nothing else takes Tab. It looks at the focus policy alone, so it works in a window that is
    // not shown and for buttons that are disabled, where a real Tab key would not.
    QWidget* next = from->nextInFocusChain();
    while (next != from && !(next->focusPolicy() & Qt::TabFocus)) {
        next = next->nextInFocusChain();
    }
    return next;
}

TEST(AlarmWindow, TabOrderAndCaptions) {
    WindowRig rig;
    AlarmWindow& alarms = *rig.window->alarmWindow();
    EXPECT_EQ(alarms.windowTitle(), QStringLiteral("Тревоги"));
    EXPECT_EQ(NextTabStop(alarms.table()), alarms.acknowledgeButton());
    EXPECT_EQ(NextTabStop(alarms.acknowledgeButton()), alarms.acknowledgeAllButton());
    const auto labels = alarms.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    // The label's buddy is what its shortcut letter moves the focus to.
    EXPECT_EQ(labels.front()->buddy(), alarms.table());
    EXPECT_EQ(alarms.acknowledgeButton()->text(), QStringLiteral("&Квитировать"));
    EXPECT_EQ(alarms.acknowledgeAllButton()->text(), QStringLiteral("Квитировать &все"));
    // The toolbar makes the button for the action itself, so the button is found through the
    // action.
    auto* keyButton =
        qobject_cast<QToolButton*>(rig.window->findChild<QToolBar*>()->widgetForAction(
            rig.window->action(QStringLiteral("Alarms"))));
    ASSERT_NE(keyButton, nullptr);
    EXPECT_EQ(keyButton->toolButtonStyle(), Qt::ToolButtonTextOnly);

    // F1 in the list opens its own topic, on the scheme the main window's.
    rig.window->show();
    alarms.show();
    // Offscreen no window manager activates a window, and without an active window the focus and
    // the keys would not arrive.
    QApplication::setActiveWindow(rig.window.get());
    alarms.table()->setFocus();
    QTest::keyClick(alarms.table(), Qt::Key_F1);
    EXPECT_EQ(help::HelpWindow::shared().currentContext(), kAlarmWindowHelpContext);
    rig.window->surface()->setFocus();
    QTest::keyClick(rig.window->surface(), Qt::Key_F1);
    // The help window is shared and keeps its last topic. Going from list to scheme and back to
    // the list changes the expected topic each time, so a key press without effect fails the
    // check.
    EXPECT_EQ(help::HelpWindow::shared().currentContext(), kMainWindowHelpContext);
    // Floating, the list is a window of its own, and F1 in it still opens its topic.
    alarms.setFloating(true);
    // A floating list no longer gets its keys through the main window, so it has to be made active
    // itself. The two ASSERTs confirm this before F1 is tried.
    QApplication::setActiveWindow(&alarms);
    ASSERT_TRUE(alarms.isWindow());
    ASSERT_EQ(QApplication::activeWindow(), &alarms);
    alarms.table()->setFocus();
    QTest::keyClick(alarms.table(), Qt::Key_F1);
    EXPECT_EQ(help::HelpWindow::shared().currentContext(), kAlarmWindowHelpContext);
}

} // namespace
} // namespace ksv::window
