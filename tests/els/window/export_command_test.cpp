// "Сохранить как" in the window: its entries, the export of what is loaded, its progress and
// its messages.

#include "window_fixture.h"

#include <dbengine/database.h>
#include <tmpfs_mount.h>

#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace els::window::test {
namespace {

using exports::ExportFormat;

// Counts rows in the written file itself, independently of the window. A file that cannot be
// opened or counted gives -1, which no real count equals.
qint64 eventsIn(const QString& sqliteFile) {
    auto db = dbengine::Database::openForReading(sqliteFile);
    return db ? db->rowCount(u"Events").valueOr(-1) : -1;
}

TEST_F(WindowTest, SaveAsOffersItsTargetsOnceSomethingIsLoaded) {
    MainWindow& w = start(days->first);
    // start() returns with the load still running, hence the menu is disabled here and enabled
    // after waitForLoad.
    EXPECT_FALSE(w.saveAsMenu()->isEnabled());
    ASSERT_TRUE(waitForLoad(w));
    EXPECT_TRUE(w.saveAsMenu()->isEnabled());
    QStringList visible;
    for (QAction* a : w.saveAsMenu()->actions()) {
        if (a->isVisible())
            visible.append(a->text().remove('&'));
    }
    EXPECT_EQ(visible, QStringList({"файл SQLite...", "файл DBase...", "файл Excel..."}));
    // The FoxPro action exists but is hidden and disabled, so it is looked up by its format
    // instead of among the visible entries.
    QAction* foxPro = w.exportAction(ExportFormat::FoxPro);
    ASSERT_NE(foxPro, nullptr);
    EXPECT_EQ(foxPro->text().remove('&'), "файл FoxPro...");
    EXPECT_FALSE(foxPro->isVisible());
    EXPECT_FALSE(foxPro->isEnabled());
}

TEST_F(WindowTest, ExportWritesTheLoadedSelectionAndShowsItsProgress) {
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    // Only reference 2.
    whenModal<QDialog>([](QDialog* d) {
        // This handler has to be registered before the trigger, because trigger() stays inside the
        // modal dialog until the button is pressed. Item 6 is the seventh row, as items count from
        // 0.
        auto* list = d->findChild<QListWidget*>("List1");
        list->clearSelection();
        list->item(6)->setSelected(true);
        d->findChild<QPushButton*>("Command1")->click();
    });
    w.chosenEventsAction()->trigger();
    ASSERT_TRUE(waitForLoad(w));

    const QString file = dir.filePath("Выборка за день.sqlite");
    QString filter;
    w.setSaveFileChooser([&](const exports::FormatInfo& info) {
        filter = info.filter;
        // The blanks around the name must be trimmed by the window, or eventsIn would not find the
        // file.
        return " " + file + " ";
    });
    QList<int> shown;
    QObject::connect(w.progressBar(), &QProgressBar::valueChanged,
                     [&](int value) { shown.append(value); });
    // The spy must exist before the trigger to catch the signal. The export goes on after
    // trigger() returns, so the busy state can be checked first; wait() then runs the event loop
    // for up to 20 seconds. The signal's first argument tells success.
    QSignalSpy done(&w, &MainWindow::exportFinished);
    w.exportAction(ExportFormat::Sqlite)->trigger();
    EXPECT_TRUE(w.isBusy());
    EXPECT_EQ(w.operationText(), "Запись файла:");
    EXPECT_FALSE(w.saveAsMenu()->isEnabled());
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(done.front().front().toBool());
    EXPECT_FALSE(w.isBusy());
    EXPECT_TRUE(w.saveAsMenu()->isEnabled());
    EXPECT_EQ(filter, "Файлы SQLite (*.sqlite);;Все файлы (*)");
    EXPECT_EQ(eventsIn(file), 10);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.back(), 100);
}

TEST_F(WindowTest, ExportOfAMergeWritesEveryDay) {
    MainWindow& w = start("");
    w.openFiles({days->first, days->second});
    ASSERT_TRUE(waitForLoad(w));
    const QString file = dir.filePath("days.sqlite");
    w.setSaveFileChooser([&](const exports::FormatInfo&) { return file; });
    QSignalSpy done(&w, &MainWindow::exportFinished);
    w.exportAction(ExportFormat::Sqlite)->trigger();
    ASSERT_TRUE(done.wait(20000));
    // Comparing with the merged event set shows that both days were written, not just the first.
    EXPECT_EQ(eventsIn(file), w.eventSet()->size());
}

TEST_F(WindowTest, CancelledSaveDialogWritesNothing) {
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    // A name made of blanks counts as a cancelled dialog: nothing starts and no signal comes, so
    // there is nothing to wait for.
    w.setSaveFileChooser([](const exports::FormatInfo&) { return QString("  "); });
    QSignalSpy done(&w, &MainWindow::exportFinished);
    w.exportAction(ExportFormat::Excel)->trigger();
    EXPECT_FALSE(w.isBusy());
    EXPECT_TRUE(done.isEmpty());
}

TEST_F(WindowTest, ExportFailuresAreShown) {
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    const QString folder = dir.filePath("нет папки");
    w.setSaveFileChooser([&](const exports::FormatInfo&) { return folder + "/x.xlsx"; });
    QSignalSpy done(&w, &MainWindow::exportFinished);
    // Has to be in place before the trigger, since the message appears while the export is being
    // finished.
    MessageCatcher message;
    w.exportAction(ExportFormat::Excel)->trigger();
    ASSERT_TRUE(done.wait(20000));
    // The missing folder comes to light after trigger() has returned, so the failure arrives by
    // the signal, with false.
    EXPECT_FALSE(done.front().front().toBool());
    EXPECT_EQ(message.title(), "Ошибка");
    EXPECT_EQ(message.text(), QString("Папка \"%1\" не найдена.").arg(folder));
    EXPECT_FALSE(w.isBusy());
}

// A failed re-export (the disk is full) leaves the previous report as it was.
TEST_F(WindowTest, FailedExportKeepsThePreviousReport) {
    talisk::test::TmpfsMount disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString report = QString::fromStdString(disk.filePath("report.dbf"));
    QFile old(report);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("yesterday's report");
    old.close();
    // The old report is written first and the remaining room filled afterwards, so a new table
    // finds no space beside it.
    ASSERT_TRUE(disk.fill());
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    w.setSaveFileChooser([&](const exports::FormatInfo&) { return report; });
    QSignalSpy done(&w, &MainWindow::exportFinished);
    MessageCatcher message;
    w.exportAction(ExportFormat::Dbase)->trigger();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_FALSE(done.front().front().toBool());
    EXPECT_EQ(message.text(), "Файл \"report.dbf\" не записан: ошибка записи таблицы dBASE: на "
                              "диске нет места.");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "yesterday's report");
}

TEST_F(WindowTest, TheOpenProtocolsAreNeverTheTarget) {
    MainWindow& w = start("");
    w.openFiles({days->first, days->second});
    ASSERT_TRUE(waitForLoad(w));
    // The second of two open files is chosen, so comparing the target with the first alone would
    // not be enough.
    w.setSaveFileChooser([&](const exports::FormatInfo&) { return days->second; });
    QSignalSpy done(&w, &MainWindow::exportFinished);
    MessageCatcher message;
    w.exportAction(ExportFormat::Sqlite)->trigger();
    // The refusal comes inside trigger(), so the signal is already counted here; wait() listens
    // for new signals and would run into its timeout.
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(message.title(), "ОШИБКА!");
    EXPECT_TRUE(message.text().contains("это протокол, из которого идёт выгрузка"))
        << message.text().toStdString();
    EXPECT_TRUE(QFile::exists(days->second));
    EXPECT_FALSE(w.isBusy());
}

TEST_F(WindowTest, ExistingFileThatCannotBeDeletedIsReported) {
    talisk::test::ReadOnlyPlace place;
    if (!place.usable())
        GTEST_SKIP() << place.skipReason();
    const QString file = QString::fromStdString(place.filePath("old.dbf"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // Locked after the file has been made. Deleting a file needs write permission on its folder,
    // not on the file.
    if (!place.makeReadOnly())
        GTEST_SKIP() << place.skipReason();
    MainWindow& w = start(days->first);
    ASSERT_TRUE(waitForLoad(w));
    w.setSaveFileChooser([&](const exports::FormatInfo&) { return file; });
    QSignalSpy done(&w, &MainWindow::exportFinished);
    MessageCatcher message;
    w.exportAction(ExportFormat::Dbase)->trigger();
    // This failure too is reported before trigger() returns, under the title "ОШИБКА!", where a
    // failure during the export shows "Ошибка".
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(message.title(), "ОШИБКА!");
    EXPECT_EQ(message.text(), "Невозможно удалить существующий файл. Возможно, он "
                              "используется другим приложением.");
    EXPECT_FALSE(w.isBusy());
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
} // namespace els::window::test
