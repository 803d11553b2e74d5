/*
 * Runs the main window through starts, loads, menu actions, dialogs and closing, and compares what
 * the user would see with known day files. start() takes the command line, opens a window on it
 * and returns it; loading goes on after that call, so the checks of loaded data come after
 * waitForLoad(). Modal dialogs are answered by a function armed with whenModal() before the action
 * is triggered, because trigger() does not return until the dialog closes. State that outlives a
 * window is looked for in two places: the settings file at settingsPath and the merge files in
 * temp. A test that starts a second window calls window.reset() first.
 */
#include "window_fixture.h"

#include <help/help_window.h>
#include <reader/protocol_schema.h>
#include <window/copy_dialog.h>
#include <window/event_table_model.h>
#include <window/event_table_view.h>
#include <window/graph_page.h>
#include <window/legend_window.h>
#include <window/print_dialog.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace els::window::test {
namespace {

// Returns bare names without the folder, so a result can be compared with QFileInfo::fileName().
// QDir::Files leaves out folders whose names happen to fit the pattern.
QStringList mergeFilesIn(const QString& folder) {
    return QDir(folder).entryList({"ELS*.TMP"}, QDir::Files);
}

// With no file given, opening is possible while viewing, saving, printing and copying are off,
// since they need an event set.
TEST_F(WindowTest, NothingLoadedAtStart) {
    MainWindow& w = start("");
    EXPECT_EQ(w.windowTitle(), "Talisk Report Viewer");
    EXPECT_TRUE(w.openAction()->isEnabled());
    EXPECT_FALSE(w.viewMenu()->isEnabled());
    EXPECT_FALSE(w.saveAsMenu()->isEnabled());
    EXPECT_FALSE(w.printAction()->isEnabled());
    EXPECT_FALSE(w.copyAction()->isEnabled());
    // The table is tab 0 and in front unless the command line asks for the graph, which is tab 1.
    EXPECT_EQ(w.tabs()->currentWidget(), w.table());
    EXPECT_EQ(w.tabs()->tabText(0), "Таблица");
    EXPECT_EQ(w.tabs()->tabToolTip(1), "Отображение в форме графика");
    EXPECT_EQ(w.dateText(), "");
    EXPECT_EQ(w.minimumSize(), w.size()); // the first size is the smallest
}

// A FIFO under the settings file's name neither holds the window at its start nor goes
// unsaid: the window opens with the defaults and names the file in a warning.
TEST_F(WindowTest, SettingsFileThatIsNoFileIsNamedAndTheDefaultsApply) {
    // mkfifo() creates no parent folders, so the settings file's folder has to be there first.
    QDir().mkpath(QFileInfo(settingsPath).path());
    // Opening a FIFO for reading normally blocks until some process opens it for writing. Nobody
    // writes here, so a start that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsPath), 0600), 0);
    // Set up before start(), because the warning may already come while the window is being
    // opened.
    MessageCatcher message;
    MainWindow& w = start("");
    // The warning may also come only once the event loop runs, so the test waits up to 5 seconds
    // for it instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message.text().isEmpty(); }, 5000));
    EXPECT_EQ(message.title(), "ВНИМАНИЕ!");
    EXPECT_TRUE(message.text().contains("не обычный файл")) << message.text().toStdString();
    EXPECT_TRUE(message.text().contains(settingsPath)) << message.text().toStdString();
    EXPECT_TRUE(w.openAction()->isEnabled());
}

// A start with /graph opens the graph tab and keeps the open action off, both during the load and
// after it. The plain path in TableStartAndPlainPath leaves that action on.
TEST_F(WindowTest, GraphStartFromTheProcessManager) {
    // The project file is created before the start so that the window can find it. It stays empty:
    // only its path is expected in the window.
    QFile project(dir.filePath("plant.ksv"));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.close();
    MainWindow& w = start("/graph " + days->first);
    // Checked before waitForLoad(): the tab is chosen from the command line, not from the outcome
    // of the load.
    EXPECT_EQ(w.tabs()->currentWidget(), w.graphPage());
    EXPECT_FALSE(w.openAction()->isEnabled());
    ASSERT_TRUE(waitForLoad(w));
    EXPECT_EQ(w.dateText(), "14.02.2009");
    EXPECT_EQ(w.projectText(), dir.filePath("plant.ksv"));
    EXPECT_FALSE(w.openAction()->isEnabled());
    EXPECT_TRUE(w.viewMenu()->isEnabled());
    EXPECT_TRUE(w.allEventsAction()->isChecked());
    EXPECT_FALSE(w.chosenEventsAction()->isChecked());
    EXPECT_TRUE(w.saveAsMenu()->isEnabled());
    // Printing to a PDF file needs no printer.
    EXPECT_TRUE(w.printAction()->isEnabled());
    EXPECT_TRUE(w.copyAction()->isEnabled());
    // Asserted rather than expected, since the next check goes through the pointer.
    ASSERT_NE(w.eventSet(), nullptr);
    // The first day holds 26 records; the other tests count on the same number for a full load.
    EXPECT_EQ(w.eventSet()->size(), 26);
    // The graph is drawn at the plot's size, the cursor on the first record.
    EXPECT_EQ(w.graphPage()->plotPicture().size(), w.graphPage()->plotSize());
    EXPECT_TRUE(w.graphPage()->cursorVisible());
    EXPECT_EQ(w.graphPage()->readout(),
              "Время: 10:00:00, 14.02.2009. Событие: создание файла протокола");
    EXPECT_EQ(w.table()->currentRecord(), 0);
}

// Value texts wider than the form's column (a counter of 12369 beside a temperature of
// 21.883) move the plot to the right instead of losing their first digits at the page's
// left edge; the picture is drawn again at the plot's new size.
TEST_F(WindowTest, WideValueTextsAreShownWhole) {
    // Builds a protocol of its own, as the texts need values of very different width. The
    // references are added before start(), and value() then names them by number: 1 runs from
    // 12369 to 12373, 2 from 21.883 to 25.883.
    talisk::test::ProtocolFixture plant(dir.filePath("wide"),
                                        QDateTime(QDate(2009, 3, 1), QTime(10, 0)));
    plant.addReference("Счетчик");
    plant.addReference("Температура");
    plant.start();
    for (int i = 0; i < 5; ++i) {
        plant.advance(60);
        plant.value(1, 12369.0F + float(i));
        plant.value(2, 21.883F + float(i));
    }
    plant.stop();
    // The value grid with its texts.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).path()));
    // Written before the window starts, because the settings are read at the start. Value=1 ends
    // up as grid.value, which is asserted after the load so that the test cannot pass with the
    // texts turned off.
    QFile settings(settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Viewer]\r\nHVisible=1\r\nValue=1\r\nHLin=5\r\n");
    // Closing flushes the text to disk before the window reads the file.
    settings.close();
    MainWindow& w = start("/graph " + plant.protocolPath());
    ASSERT_TRUE(waitForLoad(w));
    ASSERT_TRUE(w.settings().screen.grid.value);
    GraphPage* page = w.graphPage();
    // Moving the plot changes its size, and the picture follows later. Until both sizes agree the
    // page may still show the old layout, so it is grabbed only after this wait.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->plotPicture().size() == page->plotSize(); }, 5000));
    // No ink in the page's first pixel column: every text starts inside the page.
    const QImage shot = page->grab().toImage();
    // The corner pixel stands for the background. A row whose first pixel differs has part of a
    // text at the edge, and the assertion stops at the first such row and names it.
    const QRgb background = shot.pixel(0, 0);
    for (int y = 0; y < shot.height(); ++y)
        ASSERT_EQ(shot.pixel(0, y), background) << "text cut at the left edge, row " << y;
    const auto* maxText = page->findChild<QLabel*>("MaxLabel");
    ASSERT_NE(maxText, nullptr);
    const auto* plot = page->findChild<QWidget*>("Picture1");
    ASSERT_NE(plot, nullptr);
    // QRect::right() is the last column inside the rectangle, so a strict comparison means the
    // label ends before the plot's first column.
    EXPECT_LT(maxText->geometry().right(), plot->x());
}

// Two starts with the same day: /tabl opens the table and locks the open action, a plain path
// shows the data and leaves opening to the user.
TEST_F(WindowTest, TableStartAndPlainPath) {
    MainWindow& t = start("/tabl " + days->first);
    EXPECT_EQ(t.tabs()->currentWidget(), t.table());
    EXPECT_FALSE(t.openAction()->isEnabled());
    ASSERT_TRUE(waitForLoad(t));
    // Ends the first window before the second one starts. The reference t is dead from here on.
    window.reset();
    MainWindow& p = start(days->first);
    ASSERT_TRUE(waitForLoad(p));
    EXPECT_TRUE(p.openAction()->isEnabled());
    EXPECT_EQ(p.table()->model()->rowCount(), 26);
}

// Progress has to move during a load and must not go back. The values are collected from the bar's
// signal, as a look at the bar after the load would show only its last state.
TEST_F(WindowTest, ProgressShowsWhileLoading) {
    MainWindow& w = start("");
    QList<int> values;
    // Connected before openFiles(), so that the first values are not missed.
    QObject::connect(w.progressBar(), &QProgressBar::valueChanged, &w,
                     [&](int v) { values.append(v); });
    w.openFiles({days->first});
    // openFiles() returns while the load is still under way. The event loop does not run between
    // that call and these checks, so the busy state can be seen reliably.
    EXPECT_TRUE(w.isBusy());
    EXPECT_EQ(w.operationText(), "Чтение архива:");
    EXPECT_FALSE(w.openAction()->isEnabled());
    ASSERT_TRUE(waitForLoad(w));
    EXPECT_FALSE(w.isBusy());
    EXPECT_TRUE(w.openAction()->isEnabled());
    ASSERT_FALSE(values.isEmpty());
    // is_sorted() accepts repeated values: the bar may stand still but not fall, for example 0,
    // 20, 20, 50.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GE(values.back(), 50); // reading fills 0..50, drawing 50..100
}

// Four refusals, each with its own message: a file with the wrong contents, a name that is no
// date, a missing file and the same file twice. After them the first load must still be in place.
TEST_F(WindowTest, BadFilesKeepWhatIsShown) {
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    // Kept as a pointer on purpose: equal pointers show that the set was not replaced, while a
    // reload of the same day would give an equal but different set.
    const EventSet* before = w.eventSet();

    // The name is a valid date in month, day, year order, so the refusal has to come from the
    // contents.
    const QString text = dir.filePath("02202009.ksl");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("не база данных");
    f.close();
    {
        MessageCatcher message;
        w.openFiles({text});
        // Either a finished load or a message already caught will do, since a refusal can come
        // before the wait begins.
        ASSERT_TRUE(waitForLoad(w) || !message.text().isEmpty());
        // Gives the event loop 50 ms more for a message that follows the end of the load.
        QTest::qWait(50);
        EXPECT_TRUE(message.text().contains("не является файлом протокола"))
            << message.text().toStdString();
    }
    EXPECT_EQ(w.eventSet(), before);
    EXPECT_EQ(w.dateText(), "14.02.2009");
    {
        MessageCatcher message;
        // The name carries no date, and the message is expected as soon as openFiles() returns,
        // without waiting for a load.
        w.openFiles({dir.filePath("notes.ksl")});
        EXPECT_TRUE(message.text().contains("ММДДГГГГ")) << message.text().toStdString();
    }
    {
        MessageCatcher message;
        // A well-formed name, 21 February 2009, with no file behind it: the name passes and the
        // failure comes from looking for the file.
        w.openFiles({dir.filePath("02212009.ksl")});
        ASSERT_TRUE(waitForLoad(w) || !message.text().isEmpty());
        QTest::qWait(50);
        EXPECT_TRUE(message.text().contains("не найден")) << message.text().toStdString();
    }
    {
        // One day chosen under a second name is merged neither once nor twice.
        const QString linked = QFileInfo(days->first).absolutePath() + "/02222009.ksl";
        // The link has a valid date name of its own, so comparing the chosen paths as text would
        // not find the duplicate. Both paths have to be traced to the file they lead to.
        ASSERT_TRUE(QFile::link(days->first, linked));
        MessageCatcher message;
        w.openFiles({days->first, days->second, linked});
        EXPECT_TRUE(message.text().contains("один и тот же файл")) << message.text().toStdString();
    }
    EXPECT_EQ(w.eventSet(), before);
    EXPECT_FALSE(w.isBusy());
}

// Opening two days makes one set backed by a merge file on disk; opening a single day afterwards
// drops that file.
TEST_F(WindowTest, MergeAndBackToOneFile) {
    MainWindow& w = start("");
    // Stands in for the file dialog and returns the later day first. The date text below still
    // runs from the 14th to the 15th, so the order of choice does not matter.
    w.setFileChooser([&] { return QStringList{days->second, days->first}; });
    w.openAction()->trigger();
    EXPECT_EQ(w.operationText(), "Слияние файлов:");
    ASSERT_TRUE(waitForLoad(w));
    EXPECT_EQ(w.dateText(), "14.02.2009 - 15.02.2009");
    // 26 records of the first day and 5 of the second: the merge keeps them all, 31 together.
    EXPECT_EQ(w.eventSet()->size(), 26 + 5);
    EXPECT_EQ(w.eventSet()->mergeSources.size(), 2);
    EXPECT_EQ(w.eventSet()->referenceByPos(1)->description, "Температура воды");
    ASSERT_NE(w.mergeFile(), nullptr);
    EXPECT_EQ(mergeFilesIn(temp.path()).size(), 1);

    // A selection on the merged data reads the merge file again.
    w.setFileChooser([&] { return QStringList{days->first}; });
    w.openAction()->trigger();
    ASSERT_TRUE(waitForLoad(w));
    EXPECT_EQ(w.dateText(), "14.02.2009");
    // A single day is read directly, so there is no merge file, and the old one has gone from the
    // disk as well as from the window.
    EXPECT_EQ(w.mergeFile(), nullptr);
    EXPECT_TRUE(mergeFilesIn(temp.path()).isEmpty());
}

// Two ways to leave with a merge file open. close() removes it, while the button for leaving at
// once does no tidying and the file stays behind; LeftoversGoAtTheNextStart covers what becomes of
// it.
TEST_F(WindowTest, ClosingDeletesTheMergeFileButExitAtOnceDoesNot) {
    {
        MainWindow& w = start("");
        w.openFiles({days->first, days->second});
        ASSERT_TRUE(waitForLoad(w));
        EXPECT_EQ(mergeFilesIn(temp.path()).size(), 1);
        w.close();
        // Checked before window.reset(), which shows that closing deletes the file and not the
        // destruction of the window.
        EXPECT_TRUE(mergeFilesIn(temp.path()).isEmpty());
        window.reset();
    }
    {
        MainWindow& w = start("");
        bool exited = false;
        // Replaces the real exit, which would end the test program, with a flag. The test can then
        // go on and look at the folder.
        w.setImmediateExit([&] { exited = true; });
        w.openFiles({days->first, days->second});
        ASSERT_TRUE(waitForLoad(w));
        // The name is taken before the click, while the window surely still holds the merge file.
        const QString kept = QFileInfo(w.mergeFile()->path()).fileName();
        QTest::mouseClick(w.findChild<QPushButton*>("Command1"), Qt::LeftButton);
        EXPECT_TRUE(exited);
        // Comparing whole lists checks two things at once: this file is still there, and no other
        // merge file is beside it.
        EXPECT_EQ(mergeFilesIn(temp.path()), QStringList{kept});
    }
}

TEST_F(WindowTest, LeftoversGoAtTheNextStart) {
    // The name fits the pattern of merge files, as if an earlier run had left it. The check
    // follows start() directly, so the removal has to be part of the start.
    QFile leftover(temp.filePath("ELSabcdef.TMP"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    start("");
    EXPECT_TRUE(mergeFilesIn(temp.path()).isEmpty());
}

// Table and graph follow each other: choosing a record moves the cursor, and a click in the plot
// chooses a record. Records are numbered from 0, so record 3 is the fourth row.
TEST_F(WindowTest, TableRecordMovesTheCursorAndClicksMoveTheRecord) {
    MainWindow& w = start("/graph " + days->first);
    ASSERT_TRUE(waitForLoad(w));
    GraphPage* page = w.graphPage();
    w.table()->setCurrentRecord(3);
    EXPECT_EQ(page->readout(), "Время: 10:01:00, 14.02.2009. Событие: сохранение значения 1.");
    // Kept as the place for the click further down, so that the test needs no pixel position of
    // its own.
    const int x3 = page->cursorX();
    w.table()->setCurrentRecord(w.table()->model()->rowCount() - 1);
    // The last record lies at the right end of the time axis. Columns run from 0, which makes the
    // last one width() - 1.
    EXPECT_EQ(page->cursorX(), page->plotSize().width() - 1);
    // A click at the fourth record's x, far left of the cursor: from the first record on to
    // the first one at that x (the third, logged in the same second).
    QWidget* plot = page->findChild<QWidget*>("Picture1");
    ASSERT_NE(plot, nullptr);
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(x3, 50));
    EXPECT_EQ(page->cursorX(), x3);
    EXPECT_EQ(w.table()->currentRecord(), 2);
}

// What the window gains goes to the plot in full: 200 pixels wider and 100 higher makes the
// picture larger by the same amounts.
TEST_F(WindowTest, ResizingRedrawsAtTheNewSize) {
    MainWindow& w = start("/graph " + days->first);
    ASSERT_TRUE(waitForLoad(w));
    const QSize first = w.graphPage()->plotPicture().size();
    w.resize(w.size() + QSize(200, 100));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.graphPage()->plotPicture().size() == first + QSize(200, 100); }, 5000))
        << "picture " << w.graphPage()->plotPicture().width() << "x"
        << w.graphPage()->plotPicture().height();
    // Smaller than the first size is set back.
    w.resize(w.size() - QSize(400, 300));
    // The window stood 200 x 100 above its first size, so taking off 400 x 300 asks for 200 less
    // than the first size both ways. The minimum size, set to the first size, holds it.
    EXPECT_GE(w.width(), w.minimumWidth());
}

// Follows the two view actions through a cancelled dialog, a selection, a second look at the
// dialog and the way back. Just one of the two is checked after each of the steps compared here,
// and it tells which query is loaded.
TEST_F(WindowTest, AllEventsAndSelections) {
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    // Cancel changes nothing.
    whenModal<QDialog>([](QDialog* d) { d->reject(); });
    // The function armed above rejects the dialog while this call is still running, so the checks
    // can follow without a wait.
    w.chosenEventsAction()->trigger();
    EXPECT_TRUE(w.allEventsAction()->isChecked());
    EXPECT_FALSE(w.chosenEventsAction()->isChecked());
    EXPECT_EQ(w.eventSet()->currentQuery, schema::kAllEventsQuery);

    // Only reference 2 (item 7): the query of the selection is loaded.
    whenModal<QDialog>([](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("List1");
        // Clears what the dialog has preselected; otherwise those rows would join the query.
        list->clearSelection();
        // Rows count from 0, so item(6) is the seventh. It becomes the condition Reference = 2 in
        // the query compared below.
        list->item(6)->setSelected(true);
        d->findChild<QPushButton*>("Command1")->click();
    });
    w.chosenEventsAction()->trigger();
    ASSERT_TRUE(waitForLoad(w));
    EXPECT_FALSE(w.allEventsAction()->isChecked());
    EXPECT_TRUE(w.chosenEventsAction()->isChecked());
    EXPECT_EQ(w.eventSet()->currentQuery,
              "Select * From Protocol Where Event Like 'Сохранение знач*' and (Reference = 2) "
              "Order by EventDate, EventTime");
    EXPECT_EQ(w.eventSet()->size(), 10);
    EXPECT_EQ(w.dateText(), "14.02.2009");
    // Reference 1 has no rows in the loaded selection but stays selectable. Offering only what is
    // loaded would leave no way to widen the selection again.
    EXPECT_EQ(w.selection().selectableReferences, (QList<int>{1, 2}));

    // The next selection starts from the last one; the file's references stay offered.
    whenModal<QDialog>([](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("List1");
        EXPECT_EQ(list->count(), 8); // the references, then "Квитирование тревоги"
        EXPECT_TRUE(list->item(6)->isSelected());
        EXPECT_FALSE(list->item(5)->isSelected());
        d->reject();
    });
    w.chosenEventsAction()->trigger();

    w.allEventsAction()->trigger();
    ASSERT_TRUE(waitForLoad(w));
    EXPECT_TRUE(w.allEventsAction()->isChecked());
    EXPECT_EQ(w.eventSet()->size(), 26);
    // Checked already: nothing to do.
    w.allEventsAction()->trigger();
    // Checked straight after trigger(): a reload would already show as busy here.
    EXPECT_FALSE(w.isBusy());
    EXPECT_TRUE(w.allEventsAction()->isChecked());
}

// A query without rows is a successful load, not an error. Table, cursor and readout become empty,
// and the view menu stays on so that the user can go back to all events.
TEST_F(WindowTest, SelectionWithNoRowsEmptiesTableAndGraph) {
    MainWindow& w = start("/graph " + days->first);
    ASSERT_TRUE(waitForLoad(w));
    whenModal<QDialog>([](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("List1");
        list->clearSelection();
        list->item(4)->setSelected(true); // "Закрытие окна сообщений": none in the file
        d->findChild<QPushButton*>("Command1")->click();
    });
    w.chosenEventsAction()->trigger();
    ASSERT_TRUE(waitForLoad(w));
    EXPECT_EQ(w.table()->model()->rowCount(), 0);
    EXPECT_FALSE(w.graphPage()->cursorVisible());
    EXPECT_EQ(w.graphPage()->readout(), "");
    EXPECT_TRUE(w.viewMenu()->isEnabled());
}

TEST_F(WindowTest, GraphSettingsAreWrittenAndDrawn) {
    MainWindow& w = start("/graph " + days->first);
    ASSERT_TRUE(waitForLoad(w));
    const QImage before = w.graphPage()->plotPicture();
    whenModal<QDialog>([](QDialog* d) {
        // The first entry of this list is the one written as HLin=5 below.
        d->findChild<QComboBox*>("Combo3")->setCurrentIndex(0);
        // The buttons are found by their caption, as the show button of the horizontal lines and
        // that of the vertical ones read the same. Checking both gives hVisible and vVisible.
        for (QRadioButton* r : d->findChildren<QRadioButton*>()) {
            if (r->text() == "отображать")
                r->setChecked(true);
        }
        d->accept();
    });
    w.graphSettingsAction()->trigger();
    EXPECT_TRUE(w.settings().screen.grid.hVisible);
    EXPECT_TRUE(w.settings().screen.grid.vVisible);
    // Reads the file afresh, which shows that accepting the dialog wrote to disk and did not
    // change only the settings in memory.
    const IniFile file = IniFile::read(settingsPath);
    EXPECT_EQ(file.value("Viewer", "HVisible"), "1");
    EXPECT_EQ(file.value("Viewer", "HLin"), "5");
    // The new grid is drawn after the dialog has closed, so the test waits until the picture
    // differs from the one taken before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.graphPage()->plotPicture() != before; }, 5000));
}

TEST_F(WindowTest, PrintAndCopyFromTheMenu) {
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    // Without a printer of the system the page goes into a PDF file.
    QString printer;
    whenModal<PrintDialog>([&](PrintDialog* d) {
        // Copied out while the dialog is open; the cancel click then ends it without printing.
        printer = d->printerLabel()->text();
        d->cancelButton()->click();
    });
    w.printAction()->trigger();
    EXPECT_FALSE(printer.isEmpty());

    // The copy dialog starts at 640 x 480 and copies the page of the loaded file.
    whenModal<CopyDialog>([](CopyDialog* d) {
        EXPECT_EQ(d->widthEdit()->text(), "640");
        // Entry 1 is the clipboard, stored as Dest=1; entry 0 is the BMP file.
        d->destination()->setCurrentIndex(1);
        d->outputButton()->click();
    });
    w.copyAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(640, 480));
    EXPECT_EQ(w.settings().copyTarget, (CopyTarget{640, 480, CopyTarget::Clipboard}));
    EXPECT_EQ(IniFile::read(settingsPath).value("Copy", "Dest"), "1");
}

// The action's check mark and the legend's visibility have to agree whichever side changes them:
// the menu, the legend's own close button or a new start.
TEST_F(WindowTest, LegendIsToggledAndItsPlaceKept) {
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    LegendWindow* legend = w.legendWindow();
    EXPECT_FALSE(legend->isVisible());
    w.legendAction()->trigger();
    EXPECT_TRUE(legend->isVisible());
    EXPECT_TRUE(w.legendAction()->isChecked());
    legend->setGeometry(120, 90, 300, 150);
    w.legendAction()->trigger();
    EXPECT_FALSE(legend->isVisible());
    w.legendAction()->trigger();
    legend->close(); // closed by the user: unchecked
    EXPECT_FALSE(w.legendAction()->isChecked());
    // Shown once more so that the main window closes with the legend open, which is the state the
    // next start has to restore.
    w.legendAction()->trigger();
    w.close();
    const ViewerSettings saved = readViewerSettings(IniFile::read(settingsPath));
    EXPECT_TRUE(saved.legend.show);
    // The file keeps sizes in twips, 15 to the pixel: 300 x 150 pixels are stored as 4500 x 2250.
    EXPECT_EQ(saved.legend.width, 300 * 15);
    EXPECT_EQ(saved.legend.height, 150 * 15);
    window.reset();

    // The next start shows it again at its place.
    MainWindow& again = start("");
    EXPECT_TRUE(again.legendWindow()->isVisible());
    EXPECT_TRUE(again.legendAction()->isChecked());
    EXPECT_EQ(again.legendWindow()->size(), QSize(300, 150));
}

// The first look: a size that shows the columns, the descriptions in the spare width, and a
// legend without a place of its own clear of the menu bar.
TEST_F(WindowTest, OpensReadablyWithTheLegendOffTheMenu) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).absolutePath()));
    QFile ini(settingsPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Asks for the legend but gives no position or size, so the window has to find a place itself.
    ini.write("[LegendWindow]\nShow=1\n");
    ini.close();
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On a screen 1920 wide the limit is 900; on one 800 wide it is 800 * 9 / 10 - 1 = 719, so
    // that a small screen does not fail the test.
    EXPECT_GE(w.width(), std::min(900, screen.width() * 9 / 10 - 1));
    // The descriptions take what the other columns leave, more than their own 1000 twips.
    int others = 0;
    for (int c = 0; c < EventTableModel::ColumnCount; ++c) {
        if (c != EventTableModel::Description)
            others += w.table()->columnWidth(c);
    }
    const int description = w.table()->columnWidth(EventTableModel::Description);
    // 1000 twips at 15 to the pixel are 66 whole pixels.
    EXPECT_GT(description, 1000 / 15);
    EXPECT_EQ(description, w.table()->viewport()->width() - others);
    LegendWindow* legend = w.legendWindow();
    ASSERT_TRUE(legend->isVisible());
    // The menu bar's corner is mapped to the screen because frameGeometry() of a top-level window
    // is in screen coordinates and includes its title bar.
    const QRect menu(w.menuBar()->mapToGlobal(QPoint(0, 0)), w.menuBar()->size());
    EXPECT_FALSE(legend->frameGeometry().intersects(menu));
}

TEST_F(WindowTest, HelpKeyOpensTheMainWindowsTopic) {
    MainWindow& w = start("");
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The key goes to the table, yet the topic opened is the main window's: a child without a
    // topic of its own must pass the request up.
    QTest::keyClick(w.table(), Qt::Key_F1);
    EXPECT_EQ(help::HelpWindow::shared().currentContext(), 7);
    // The help window is shared and not owned by the window under test, so it is closed here and
    // does not stay open for later tests.
    help::HelpWindow::shared().close();
}

} // namespace
} // namespace els::window::test
