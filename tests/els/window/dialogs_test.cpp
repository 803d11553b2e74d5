/*
 * Works the window's dialogs without running them modally: a test builds a dialog from plain data,
 * operates its widgets as a user would and reads the outcome from result(), state() or settings().
 * The selection dialog turns rows, dates and times into a SelectionState, from which
 * selectionQuery builds the query text. The graph settings dialog ties the logged references to
 * twelve line colours. In both, the confirming button is disabled until there is a change to
 * apply.
 */
#include "print_helpers.h"

#include <graph/screen_graph.h>
#include <help/caption_width.h>
#include <window/about_dialog.h>
#include <window/graph_settings_dialog.h>
#include <window/line_settings.h>
#include <window/selection_dialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <array>

namespace els::window {
namespace {

// Fills the date and time fields when the state brings none of its own; the order is from date,
// from time, to date, to time.
const SelectionRange kRange{QDate(2009, 2, 14), QTime(10, 0, 0), QDate(2009, 2, 15),
                            QTime(8, 0, 30)};

SelectionState fileState() {
    SelectionState s;
    s.selectableReferences = {1, 3};
    return s;
}

// Gives the selected rows in list order, numbered from 1, whereas item() and itemSelection count
// from 0.
QList<int> selectedRows(const QListWidget* list) {
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            rows.append(i + 1);
    }
    return rows;
}

// With every row selected and no time filter Start is off, and deselecting one row turns it on. An
// empty selection, or an impossible date or time under an active filter, turns it off again.
TEST(SelectionDialog, AfterAllEventsEverythingIsSelectedAndStartWaits) {
    SelectionDialog d(fileState(), {"Температура", "Сохранение значения по ссылке № 3"}, kRange,
                      true);
    EXPECT_EQ(d.windowTitle(), "Выбор событий для просмотра");
    EXPECT_EQ(d.list()->count(), 8);
    EXPECT_EQ(d.list()->item(0)->text(), "Создание файла протокола");
    EXPECT_EQ(d.list()->item(6)->text(), "Сохранение значения по ссылке № 3");
    EXPECT_EQ(d.list()->item(7)->text(), "Квитирование тревоги");
    EXPECT_EQ(selectedRows(d.list()).size(), 8);
    EXPECT_FALSE(d.timeCheck()->isChecked());
    EXPECT_FALSE(d.fromDate()->isEnabled());
    EXPECT_EQ(d.fromDate()->text(), "14.02.2009");
    EXPECT_EQ(d.toTime()->text(), "08:00:30");
    EXPECT_FALSE(d.startButton()->isEnabled());
    EXPECT_TRUE(d.startButton()->isDefault());

    d.list()->item(0)->setSelected(false);
    EXPECT_TRUE(d.startButton()->isEnabled());
    d.list()->clearSelection();
    EXPECT_FALSE(d.startButton()->isEnabled());
    d.list()->item(1)->setSelected(true);
    d.timeCheck()->setChecked(true);
    EXPECT_TRUE(d.fromDate()->isEnabled());
    EXPECT_TRUE(d.startButton()->isEnabled());
    d.fromDate()->setText("31.02.2009");
    EXPECT_FALSE(d.startButton()->isEnabled());
    // Short forms are accepted: 1.2.2009 is shown as 01.02.2009 after Start, while 10:00 goes into
    // the state without seconds.
    d.fromDate()->setText("1.2.2009");
    d.fromTime()->setText("10:00");
    EXPECT_TRUE(d.startButton()->isEnabled());
    d.toTime()->setText("25:00");
    EXPECT_FALSE(d.startButton()->isEnabled());
    d.toTime()->setText("12:00:00");

    d.startButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.fromDate()->text(), "01.02.2009");
    const SelectionState& s = d.state();
    // The state keeps dates month first, unlike the day-first fields, because the query takes them
    // over unchanged between # signs.
    EXPECT_EQ(s.fromDate, "02/01/2009");
    EXPECT_EQ(s.fromTime, "10:00");
    EXPECT_EQ(s.toDate, "02/15/2009");
    EXPECT_EQ(s.toTime, "12:00:00");
    EXPECT_TRUE(s.timeFilterOn);
    EXPECT_EQ(s.itemSelection,
              (QList<bool>{false, true, false, false, false, false, false, false}));
    // Days strictly between the limits match whatever the time; the first and last day are cut by
    // time. An event on 15 February at 11:00 matches the third part, one at 13:00 matches none.
    EXPECT_EQ(selectionQuery(s),
              "Select * From Protocol Where (Event = 'Запуск процесса') and ((EventDate > "
              "#02/01/2009# and EventDate < #02/15/2009#) or (EventDate = #02/01/2009# and "
              "EventTime >= #10:00#) or (EventDate = #02/15/2009# and EventTime <= #12:00:00#)) "
              "Order by EventDate, EventTime");
}

TEST(SelectionDialog, TheLastSelectionComesBackAndInverts) {
    SelectionState s = fileState();
    s.timeFilterOn = true;
    s.fromDate = "02/14/2009";
    s.toDate = "02/14/2009";
    s.fromTime = "10:05";
    s.toTime = "10:06";
    // Seven flags meet eight rows: the row without a flag comes back unselected, so inverting
    // selects row 8 as well.
    s.itemSelection = {true, false, false, false, false, true, false};
    SelectionDialog d(s, {"a", "b"}, kRange, false);
    EXPECT_EQ(selectedRows(d.list()), (QList<int>{1, 6}));
    EXPECT_TRUE(d.timeCheck()->isChecked());
    EXPECT_EQ(d.fromDate()->text(), "14.02.2009");
    EXPECT_EQ(d.toDate()->text(), "14.02.2009");
    EXPECT_EQ(d.fromTime()->text(), "10:05");
    // Start is off while the dialog still shows the selection it was opened with.
    EXPECT_FALSE(d.startButton()->isEnabled());
    d.invertButton()->click();
    EXPECT_EQ(selectedRows(d.list()), (QList<int>{2, 3, 4, 5, 7, 8}));
    EXPECT_TRUE(d.startButton()->isEnabled());
    d.cancelButton()->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

// Each button is labelled by the references whose line it colours (reference N takes colour
// (N - 1) mod 12), whatever order they were first logged in.
TEST(LineColours, ButtonsNameTheReferencesTheyColour) {
    struct Case {
        QList<int> logged;
        std::array<QList<int>, 12> lines;
    };
    // 25, 13 and 1 all give (N - 1) mod 12 = 0 and share the first line in ascending order; 14
    // gives 1. The value -999 belongs to no line and is dropped.
    const Case cases[] = {
        {{1, 2, 6, 3, 5, 4}, {{{1}, {2}, {3}, {4}, {5}, {6}, {}, {}, {}, {}, {}, {}}}},
        {{3, 1}, {{{1}, {}, {3}, {}, {}, {}, {}, {}, {}, {}, {}, {}}}},
        {{25, 13, 1, 14, -999}, {{{1, 13, 25}, {14}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(referencesByLine(c.logged), c.lines) << c.logged.size();
}

TEST(GraphSettingsDialog, ButtonsStandForTheLoggedReferences) {
    ScreenSettings settings;
    settings.grid.vLin = 12;
    settings.grid.hLin = 7;
    settings.grid.hVisible = true;
    // Buttons count from 0 and line numbers from 1. References 1, 13 and 25 share button 0, whose
    // label shows the first with an ellipsis while the tooltip lists all three.
    GraphSettingsDialog d(settings, {1, 2, 6, 3, 5, 4, 25, 13});
    EXPECT_EQ(d.windowTitle(), "Отображение графика");
    EXPECT_TRUE(d.colourButton(3)->isEnabled());
    EXPECT_EQ(d.colourButton(3)->toolTip(), "Выбор цвета для линии № 4 (ссылка № 4)");
    EXPECT_EQ(d.referenceLabel(3)->text(), "4");
    EXPECT_EQ(d.referenceLabel(5)->text(), "6");
    EXPECT_EQ(d.colourButton(0)->toolTip(), "Выбор цвета для линии № 1 (ссылки № 1, 13, 25)");
    EXPECT_EQ(d.referenceLabel(0)->text(), "1…");
    EXPECT_FALSE(d.colourButton(6)->isEnabled());
    EXPECT_EQ(d.colourButton(6)->toolTip(), "Выбор цвета для линии № 7 (ссылка отсутствует)");
    EXPECT_EQ(d.referenceLabel(6)->text(), "-");
    EXPECT_EQ(d.colourField(0)->palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_EQ(d.verticalCount()->currentText(), "12");
    EXPECT_FALSE(d.verticalCount()->isEnabled()); // vertical lines hidden
    EXPECT_EQ(d.horizontalCount()->currentText(), "7");
    EXPECT_TRUE(d.horizontalCount()->isEnabled());
    EXPECT_FALSE(d.okButton()->isEnabled());

    // Cancelling the colour dialog, or choosing the same colour, changes nothing.
    d.setColourChooser([](const QColor&) { return QColor(); });
    // The injected chooser stands in for a modal colour dialog, which would block the test; an
    // invalid QColor means it was cancelled.
    d.colourButton(0)->click();
    d.setColourChooser([](const QColor& c) { return c; });
    d.colourButton(0)->click();
    EXPECT_FALSE(d.okButton()->isEnabled());
    d.setColourChooser([](const QColor&) { return QColor(10, 20, 30); });
    d.colourButton(1)->click();
    EXPECT_TRUE(d.okButton()->isEnabled());
    EXPECT_EQ(d.colourField(1)->palette().color(QPalette::Window), QColor(10, 20, 30));

    d.verticalShown()->setChecked(true);
    EXPECT_TRUE(d.verticalCount()->isEnabled());
    // Index 0 is the entry "Авто", stored as 0, so the earlier 12 must be gone from the result.
    d.verticalCount()->setCurrentIndex(0);
    const ScreenSettings chosen = d.settings();
    EXPECT_EQ(chosen.colors[1], rgbValue(10, 20, 30));
    EXPECT_EQ(chosen.colors[0], settings.colors[0]);
    EXPECT_TRUE(chosen.grid.vVisible);
    EXPECT_EQ(chosen.grid.vLin, 0); // "Авто"
    EXPECT_EQ(chosen.grid.hLin, 7);
}

// The title bar shows the whole caption.
TEST(AboutDialog, IsWideEnoughForItsCaption) {
    AboutDialog about;
    // A widget that was never shown may still report a default width, so it is shown before
    // measuring.
    about.show();
    EXPECT_GE(about.width(), help::CaptionWidth(about));
}

TEST(GraphSettingsDialog, WithoutReferencesEveryButtonIsOff) {
    // Without references the twelve buttons stay in place but disabled.
    GraphSettingsDialog d(ScreenSettings{}, {});
    for (int k = 0; k < 12; ++k) {
        EXPECT_FALSE(d.colourButton(k)->isEnabled());
        EXPECT_TRUE(d.colourButton(k)->toolTip().endsWith("(ссылка отсутствует)"));
    }
    EXPECT_EQ(d.verticalCount()->currentText(), "Авто");
}

} // namespace
} // namespace els::window
