/*
 * Drives a real MainWindow through its actions, tool buttons and public methods and checks
 * captions, states, canvas pixels and the events written to the protocol. A WindowRig supplies the
 * temporary folder, the device replies, the dialog answers and the settings, so a test sets a
 * reply or an answer first and triggers the command after it. Runs progress in the event loop:
 * tests wait with RunUntil for a condition before they check its effects, and take a pause or stop
 * as finished when loopActive() turns false. Dialog counters add up within one rig, so later
 * checks expect the running total.
 */
#include "window_fixture.h"

#include <window/about_box.h>

#include <demo_plant.h>

#include <help/caption_width.h>
#include <help/help_window.h>
#include <scheme/overlay_layout.h>
#include <tmpfs_mount.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ksv::window {
namespace {

using testing::kDevice;
using testing::kDeviceAt;
using testing::kReference;
using testing::ProtocolEvents;
using testing::RunUntil;
using testing::WindowRig;

// Reads the canvas image and not the screen, so the result does not depend on whether the window
// is shown or covered.
QImage Region(MainWindow& window, QRect rect) {
    return window.canvas().image().copy(rect);
}

// The first digit place of channel 1 of the GL-70 shows digit d.
bool ShowsDigit(MainWindow& window, int digit) {
    // The offset 8,13 counts from the device's top left corner, and 11 by 21 is the area compared.
    // QImage compares size and pixels exactly, so a blank place or another digit gives false. With
    // the reply "15.0 " on channel 1, digit 1 matches.
    return Region(window, QRect(kDeviceAt + QPoint(8, 13), QSize(11, 21))) ==
           window.canvas().artwork().DigitGlyph(digit);
}

// The name must be the key of an existing action, since the result is dereferenced at once.
bool Enabled(MainWindow& window, const char* name) {
    return window.action(QString::fromLatin1(name))->isEnabled();
}

// The rig gets no command line here, so the window stays with a new, stopped process and this test
// sees the state before any project or run.
TEST(MainWindow, StartsWithANewProcessAndTheSpecifiedCommands) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Talisk Process Manager: новый процесс"));
    EXPECT_EQ(w.objectName(), QStringLiteral("FormKSV"));
    EXPECT_EQ(w.statusText(), QStringLiteral("Процесс остановлен"));
    // The tool buttons carry the same names as their actions, which lets other tests find a button
    // or an action by one key.
    for (const char* key :
         {"New", "Open", "Save", "Print", "Test", "Start", "Pause", "Stop", "Frame0", "Frame1",
          "Frame2", "Frame3", "Frame4", "Frame5", "Alarm", "Tabl", "Graph"}) {
        EXPECT_NE(w.findChild<QToolButton*>(QString::fromLatin1(key)), nullptr) << key;
    }
    // With nothing running there is nothing to pause, stop or print, and without a protocol or an
    // alarm the report and alarm commands have no subject.
    for (const char* off : {"Tabl", "Graph", "Alarm", "Pause", "Stop", "Print"}) {
        EXPECT_FALSE(Enabled(w, off)) << off;
    }
    for (const char* on : {"New", "Open", "Save", "Start", "Test"}) {
        EXPECT_TRUE(Enabled(w, on)) << on;
    }
    EXPECT_TRUE(w.action(QStringLiteral("Frame0"))->isChecked());
    EXPECT_EQ(w.action(QStringLiteral("mnuExit"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+X")));
    // Hidden menus are skipped and the mnemonic marks removed, so the comparison covers just the
    // titles the operator reads, in their order.
    QStringList menus;
    for (QAction* menu : w.menuBar()->actions()) {
        if (menu->isVisible()) {
            menus.append(menu->text().remove(QLatin1Char('&')));
        }
    }
    EXPECT_EQ(menus, (QStringList{QStringLiteral("Файл"), QStringLiteral("Процесс"),
                                  QStringLiteral("Вид"), QStringLiteral("Справка")}));
    EXPECT_TRUE(w.markerFile().isOpen());
    // The marker has to land in the rig's own tmp folder, which keeps the test apart from
    // instances that use the ordinary temporary folder.
    EXPECT_TRUE(w.markerFile().path().startsWith(rig.dir.filePath(QStringLiteral("tmp"))));
}

TEST(MainWindow, ZoneSwitchChecksItsMenuItemAndKey) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    // The click goes through the tool button, so the test covers the way from the button to the
    // model's zone and back to the checked state of the action.
    w.findChild<QToolButton*>(QStringLiteral("Frame3"))->click();
    EXPECT_EQ(w.model().CurrentZone, 3);
    EXPECT_TRUE(w.action(QStringLiteral("Frame3"))->isChecked());
    // The zones exclude one another: checking Frame3 has to uncheck Frame0, which was checked at
    // the start.
    EXPECT_FALSE(w.action(QStringLiteral("Frame0"))->isChecked());
    // Keyboard focus needs a shown window, so it is asked for only when the window is visible.
    EXPECT_TRUE(w.surface()->hasFocus() || !w.isVisible());
}

TEST(MainWindow, RunCommandLineOpensAndStartsTheProjectOnce) {
    // The title checked below equals rig.projectPath, so %P stands for the rig's project. The
    // switch is in lower case here and in upper case in other tests; both start the run.
    WindowRig rig(QStringLiteral("/run %P"));
    MainWindow& w = *rig.window;
    // The option is known before the window is shown, while the run itself is awaited after
    // show().
    EXPECT_TRUE(w.startOptions().autoStart);
    w.show();
    // A counted poll alone does not prove that its reply has reached the canvas, so the wait asks
    // for both the poll and the drawn digit.
    ASSERT_TRUE(RunUntil([&] { return rig.devices.polls() > 0 && ShowsDigit(w, 1); }));
    EXPECT_EQ(w.windowTitle(), rig.projectPath);
    // New, Open and the recent files would replace the project under a live run, so they are
    // locked until the run ends.
    EXPECT_FALSE(Enabled(w, "New"));
    EXPECT_FALSE(Enabled(w, "Open"));
    EXPECT_FALSE(Enabled(w, "mnuRecent0"));
    EXPECT_TRUE(Enabled(w, "Pause"));
    EXPECT_TRUE(Enabled(w, "Stop"));
    EXPECT_TRUE(Enabled(w, "Print"));

    w.action(QStringLiteral("Stop"))->trigger();
    // The trigger can return while the loop is still finishing its round; the status, the cleared
    // values and the protocol are checked after it has ended.
    ASSERT_TRUE(RunUntil([&] { return !w.runner().loopActive(); }));
    EXPECT_EQ(w.statusText(), QStringLiteral("Процесс остановлен"));
    EXPECT_FALSE(ShowsDigit(w, 1)) << "the stored values are cleared at the stop";
    // A later activation does not start it again.
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(&w, &activation);
    // That nothing starts cannot be awaited as a condition, so the test gives a wrongly queued
    // start 50 ms to show itself.
    QTest::qWait(50);
    EXPECT_EQ(w.runner().state(), runtime::RunState::Stopped);
    const QStringList events = ProtocolEvents(rig.ProtocolPath());
    // One start and one end in the protocol also rule out a short second run that the state check
    // above would miss.
    EXPECT_EQ(events.count(QStringLiteral("Запуск процесса")), 1);
    EXPECT_EQ(events.count(QStringLiteral("Завершение процесса")), 1);
}

TEST(MainWindow, ZoneSwitchAndResizeDuringARunRedrawTheStoredValuesAtOnce) {
    WindowRig rig(QStringLiteral("/RUN %P"));
    MainWindow& w = *rig.window;
    // The reply holds two channel values, each ended by a blank and a carriage return. 15.0
    // belongs to channel 1, so its first digit place shows 1.
    rig.devices.set(kDevice, QStringLiteral("15.0 \r7.0 \r"));
    w.show();
    ASSERT_TRUE(RunUntil([&] { return ShowsDigit(w, 1); }));
    // With the run paused and its loop ended no new reply can arrive, so a digit that comes back
    // after the zone switch must stem from stored values.
    w.action(QStringLiteral("Pause"))->trigger();
    ASSERT_TRUE(RunUntil([&] { return !w.runner().loopActive(); }));
    EXPECT_EQ(w.statusText(), QStringLiteral("Процесс приостановлен"));

    w.SwitchZone(1);
    // Zone 1 does not show the device at this place. Without this check the later match could be
    // pixels left over from the first drawing.
    EXPECT_FALSE(ShowsDigit(w, 1));
    w.SwitchZone(0);
    EXPECT_TRUE(ShowsDigit(w, 1)) << "drawn from LastValues without a poll";
    // Resizing gives the canvas a new size and so a new drawing. The stored values must survive
    // that too, still without a poll.
    w.resize(w.width() - 40, w.height() - 30);
    QTest::qWait(20);
    EXPECT_EQ(w.canvas().viewSize(), w.surface()->size());
    EXPECT_TRUE(ShowsDigit(w, 1));
}

TEST(MainWindow, StatusBarTellsWhyAPortDoesNotOpenUntilItOpensAgain) {
    WindowRig rig(QStringLiteral("/RUN %P"));
    MainWindow& w = *rig.window;
    // The reply "X" makes the rig's device fail as a port that cannot be opened, with
    // kBusyPortCause as the reason shown.
    rig.devices.set(kDevice, QStringLiteral("X"));
    w.show();
    auto* line = w.findChild<QLabel*>(QStringLiteral("PortText"));
    ASSERT_NE(line, nullptr);
    // A label counts as visible only when its window is shown, so show() has to come before this
    // wait.
    ASSERT_TRUE(RunUntil([&] { return line->isVisible(); }));
    EXPECT_EQ(line->text(), QStringLiteral("Порт не открыт: ") + testing::kBusyPortCause);
    EXPECT_EQ(w.portProblems().size(), 1);

    // A good reply ends the failure without any action by the operator: the text goes and the list
    // of port problems empties.
    rig.devices.set(kDevice, QStringLiteral("15.0 \r7.0 \r"));
    ASSERT_TRUE(RunUntil([&] { return !line->isVisible(); }));
    EXPECT_TRUE(w.portProblems().isEmpty());

    // A cause seen in a run that has stopped is not shown after it.
    rig.devices.set(kDevice, QStringLiteral("X"));
    // The line must be visible again before Stop, or its absence afterwards would prove nothing.
    ASSERT_TRUE(RunUntil([&] { return line->isVisible(); }));
    w.action(QStringLiteral("Stop"))->trigger();
    ASSERT_TRUE(RunUntil([&] { return !w.runner().loopActive(); }));
    EXPECT_FALSE(line->isVisible());
}

TEST(MainWindow, AlarmOpensTheMessageWindowThatBlinksUntilClosed) {
    WindowRig rig(QStringLiteral("/RUN %P"));
    MainWindow& w = *rig.window;
    rig.devices.set(kDevice, QStringLiteral("25.0 \r1.0 \r")); // above the range 10..20
    w.show();
    // The message window exists before the first alarm, just hidden, so the reference can be taken
    // before the wait.
    MessageWindow& messages = *w.messageWindow();
    ASSERT_TRUE(RunUntil([&] { return messages.isVisible(); }));
    EXPECT_TRUE(Enabled(w, "Alarm"));
    // The window can open before its text has been transferred into it, so the text gets a wait of
    // its own.
    ASSERT_TRUE(RunUntil([&] {
        return messages.textArea()->toPlainText().contains(
            QStringLiteral("КОНТРОЛИРУЕМАЯ ВЕЛИЧИНА ПРИ ЗАПУСКЕ ПРОЦЕССА"));
    }));
    EXPECT_TRUE(messages.textArea()->toPlainText().contains(QStringLiteral("Т = 25.0  °C")));
    // The notice shows in the message colour while the window is highlighted.
    ASSERT_TRUE(RunUntil([&] { return w.notice()->isVisible(); }));
    // Both colours are read before the event loop runs again, so the blinking cannot change phase
    // between the wait and these checks.
    EXPECT_EQ(w.notice()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(messages.textArea()->palette().color(QPalette::Base), QColor(255, 0, 0));
    // Seeing the notice go while the window is still open proves that it blinks and is not just
    // switched on.
    ASSERT_TRUE(RunUntil([&] { return !w.notice()->isVisible(); }));

    // OK acknowledges the alarm: it hides the window, disables the Alarm command, ends the notice
    // and leaves an event in the protocol.
    messages.okButton()->click();
    EXPECT_FALSE(messages.isVisible());
    EXPECT_FALSE(Enabled(w, "Alarm"));
    EXPECT_FALSE(w.notice()->isVisible());
    EXPECT_TRUE(
        ProtocolEvents(rig.ProtocolPath()).contains(QStringLiteral("Закрытие окна сообщений")));
}

// A new alarm opens the message window while a modal box waits for an answer: the box stays
// in front (and active), or the operator would see a window whose OK does nothing.
TEST(MainWindow, AModalBoxStaysInFrontOfTheMessageWindowItBlocks) {
    WindowRig rig(QStringLiteral("/RUN %P"));
    MainWindow& w = *rig.window;
    w.show();
    // The first poll shows that the run is under way, so the alarm raised later comes from a live
    // run and not from its start.
    ASSERT_TRUE(RunUntil([&] { return rig.devices.polls() > 0; }));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ВНИМАНИЕ!"),
                    QStringLiteral("Данная подсистема находится в стадии отладки."),
                    QMessageBox::Ok, &w);
    // The results are kept in flags and checked after exec(). A failed assertion inside the
    // callback would leave it before accept(), and exec() would go on waiting.
    bool messagesShown = false;
    bool boxInFront = false;
    // exec() blocks this function, so the alarm has to be raised from inside the box's own event
    // loop. A timer of 0 ms fires as soon as that loop runs.
    QTimer::singleShot(0, &box, [&] {
        rig.devices.set(kDevice, QStringLiteral("25.0 \r1.0 \r")); // above the range 10..20
        // The text is awaited along with the window, so the box has to hold its place after the
        // messages have arrived, not just before.
        messagesShown = RunUntil([&] {
            return w.messageWindow()->isVisible() &&
                   !w.messageWindow()->textArea()->toPlainText().isEmpty();
        });
        boxInFront = RunUntil([&] { return QApplication::activeWindow() == &box; });
        // Reached after both waits whether they succeeded or ran out, so the test comes to an end
        // either way.
        box.accept();
    });
    box.exec();
    EXPECT_TRUE(messagesShown);
    EXPECT_TRUE(boxInFront);
}

TEST(MainWindow, ReportCommandsFollowTheProtocolAndTheViewer) {
    WindowRig rig(QStringLiteral("/RUN %P"));
    MainWindow& w = *rig.window;
    // A stand-in viewer beside the program: records its arguments and waits.
    const QString viewer = rig.dir.filePath(QStringLiteral("bin/els"));
    {
        QFile script(viewer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments appear whole (renamed into place).
        script.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s|' \"$@\" > \"$d/args.part\"\n"
                     "mv \"$d/args.part\" \"$d/args\"\nexec sleep 30\n");
        // Closing writes out the buffered text, so the script is complete before anything runs it.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    w.show();
    // The report commands need a protocol to show, so they become available only after the run has
    // begun one.
    ASSERT_TRUE(RunUntil([&] { return Enabled(w, "Tabl") && Enabled(w, "Graph"); }));
    w.action(QStringLiteral("Graph"))->trigger();
    // The viewer counts as running as soon as the command returns, and the other report command is
    // locked at once, which keeps a second viewer from starting.
    EXPECT_TRUE(w.reportViewer().running());
    EXPECT_FALSE(Enabled(w, "Tabl"));
    ASSERT_TRUE(
        RunUntil([&] { return QFileInfo::exists(rig.dir.filePath(QStringLiteral("bin/args"))); }));
    QFile args(rig.dir.filePath(QStringLiteral("bin/args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The script puts a bar after each argument, so the text shows that exactly two were passed:
    // the mode and the whole protocol path.
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              QStringLiteral("/graph|") + rig.ProtocolPath() + QLatin1Char('|'));

    // Opening another project ends the viewer and disables the commands.
    w.action(QStringLiteral("Stop"))->trigger();
    // The project is replaced after the loop has ended, so the file is opened in the stopped
    // state, as the locked Open command demands of the operator.
    ASSERT_TRUE(RunUntil([&] { return !w.runner().loopActive(); }));
    w.OpenProcessFile(rig.projectPath);
    EXPECT_FALSE(w.reportViewer().running());
    EXPECT_FALSE(Enabled(w, "Tabl"));
    EXPECT_FALSE(Enabled(w, "Graph"));
    // The old path must go with the old project, or the report commands would still have a
    // protocol to open.
    EXPECT_TRUE(w.runner().protocol().currentProtocolPath().isEmpty());
}

TEST(MainWindow, ANeverSavedProjectAsksBeforeItStarts) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    // Answering no has to end the command at the question: no save dialog opens and the run stays
    // stopped.
    rig.dialogs.newProjectAnswer = false;
    w.action(QStringLiteral("Start"))->trigger();
    EXPECT_EQ(rig.dialogs.newProjectQuestions, 1);
    EXPECT_EQ(rig.dialogs.saveDialogs, 0);
    EXPECT_EQ(w.runner().state(), runtime::RunState::Stopped);

    // Answering yes leads on to the save dialog. The file, the caption and the running state after
    // it show that saving comes as part of the start.
    rig.dialogs.newProjectAnswer = true;
    rig.dialogs.savePath = rig.dir.filePath(QStringLiteral("new.ksv"));
    w.action(QStringLiteral("Start"))->trigger();
    EXPECT_EQ(rig.dialogs.saveDialogs, 1);
    EXPECT_TRUE(QFileInfo::exists(rig.dialogs.savePath));
    EXPECT_EQ(w.windowTitle(), rig.dialogs.savePath);
    EXPECT_EQ(w.runner().state(), runtime::RunState::Running);
}

TEST(MainWindow, FileCommandsKeepTheRecentListAndTheCaption) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    rig.dialogs.openPath = rig.projectPath;
    w.action(QStringLiteral("Open"))->trigger();
    EXPECT_EQ(w.windowTitle(), rig.projectPath);
    // The object count shows that the contents were loaded, which the caption alone would not
    // prove.
    EXPECT_EQ(w.model().Objects.count(), 2);
    EXPECT_EQ(w.recentFiles().items(), QStringList{rig.projectPath});
    EXPECT_TRUE(w.action(QStringLiteral("mnuRecent0"))->isVisible());

    rig.dialogs.savePath = rig.dir.filePath(QStringLiteral("copy.ksv"));
    w.action(QStringLiteral("mnuSaveAs"))->trigger();
    EXPECT_EQ(w.windowTitle(), rig.dialogs.savePath);
    // The newest file stands first: saving the copy moves the original from place 0 to place 1.
    EXPECT_EQ(w.recentFiles().items(), (QStringList{rig.dialogs.savePath, rig.projectPath}));

    // A recent file that is gone is reported and stays in the list.
    QFile::remove(rig.projectPath);
    // Index 1 is the original project, which has just been deleted, while the copy at index 0
    // still exists.
    w.OpenRecentFile(1);
    EXPECT_EQ(rig.dialogs.warnings, QStringList{QStringLiteral("Файл процесса не найден.")});
    EXPECT_EQ(w.recentFiles().items().size(), 2);

    w.action(QStringLiteral("New"))->trigger();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Talisk Process Manager: новый процесс"));
    // New empties the model as well as the caption, so no device of the earlier project is carried
    // over.
    EXPECT_TRUE(w.model().Objects.isEmpty());
}

// The file dialogs start in the project's folder, else the user's own, never in the program's
// folder, and each remembers where it was last used.
TEST(MainWindow, FileDialogsStartInTheProjectsFolderAndRememberTheirOwn) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    const QString program = rig.dir.filePath(QStringLiteral("bin"));
    // No save path has been set, which the rig treats as a cancelled dialog. The folder it was
    // offered is recorded all the same.
    w.SaveProjectAs(); // cancelled
    ASSERT_EQ(rig.dialogs.saveDirectories.size(), 1);
    // No project is open and no folder has been used yet, so this is the fallback: the home or the
    // documents folder, depending on the system.
    EXPECT_NE(rig.dialogs.saveDirectories.last(), program);
    EXPECT_TRUE(rig.dialogs.saveDirectories.last() == QDir::homePath() ||
                rig.dialogs.saveDirectories.last() ==
                    QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    rig.dialogs.openPath = rig.projectPath;
    w.OpenProject();
    w.SaveProjectAs(); // cancelled: the project's folder
    EXPECT_EQ(rig.dialogs.saveDirectories.last(), rig.dir.path());

    ASSERT_TRUE(QDir(rig.dir.path()).mkpath(QStringLiteral("copies")));
    rig.dialogs.savePath = rig.dir.filePath(QStringLiteral("copies/line1.ksv"));
    w.SaveProjectAs();
    // Clearing the path cancels the next dialog, so the test reads the offered folder without
    // saving again.
    rig.dialogs.savePath.clear();
    w.SaveProjectAs();
    EXPECT_EQ(rig.dialogs.saveDirectories.last(), rig.dir.filePath(QStringLiteral("copies")));
    w.OpenProject();
    // The current project now lies in copies, and so does the last save. The open dialog still
    // offers the folder of its own last use, so the two memories are separate and come before the
    // project's folder.
    EXPECT_EQ(rig.dialogs.openDirectories.last(), rig.dir.path()) << "where it opened last";
}

TEST(MainWindow, UnsavedChangesAreAskedAboutBeforeTheyAreDropped) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    w.show();
    QTest::qWait(20);
    w.OpenProcessFile(rig.projectPath);
    // Setting the flag directly stands for an edit and makes the question depend on nothing else.
    w.model().ProjectChanged = true;
    rig.dialogs.saveChangesAnswer = SaveAnswer::Cancel;
    rig.dialogs.openPath = rig.projectPath;
    // The question comes before the old project is given up, so Cancel leaves the changed model in
    // place although an open path is ready.
    w.action(QStringLiteral("Open"))->trigger();
    EXPECT_EQ(rig.dialogs.saveChangesQuestions, 1);
    EXPECT_TRUE(w.model().ProjectChanged) << "Cancel keeps the project shown";
    // close() returns false because the window refuses the close event after Cancel.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(rig.dialogs.saveChangesQuestions, 2);
    EXPECT_TRUE(w.isVisible());

    // Moving the window by one pixel is a change too, once the window stands where it was put.
    ASSERT_TRUE(RunUntil([&] { return w.placementSettled(); }));
    // With the flag cleared, the move is the one remaining reason for a question. Its answer is
    // still Cancel, hence Stop.
    w.model().ProjectChanged = false;
    w.move(w.pos() + QPoint(1, 0));
    QTest::qWait(20);
    EXPECT_EQ(w.AnalIzmen(), ChangeCheckResult::Stop);
    EXPECT_EQ(rig.dialogs.saveChangesQuestions, 3);
}

// Where the window manager puts the window while it opens (its frame, its own placement
// policy) is no change of the operator's: a new process closed at once asks nothing, and so
// does a project whose stored placement the window manager adjusts.
TEST(MainWindow, PlacementByTheWindowManagerIsNoChange) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    // With Cancel as the answer a question would turn the result into Stop, so GoOn and a count of
    // 0 both show that nothing was asked.
    rig.dialogs.saveChangesAnswer = SaveAnswer::Cancel;
    w.show();
    w.move(w.pos() + QPoint(4, 23)); // the window manager's answer to the first show
    ASSERT_TRUE(RunUntil([&] { return w.placementSettled(); }));
    EXPECT_EQ(w.AnalIzmen(), ChangeCheckResult::GoOn);
    EXPECT_EQ(rig.dialogs.saveChangesQuestions, 0);

    // Opening a project places the window anew, so the settling starts again and has to absorb a
    // second correction.
    w.OpenProcessFile(rig.projectPath);
    w.move(w.pos() + QPoint(0, 23)); // and to the project's placement
    ASSERT_TRUE(RunUntil([&] { return w.placementSettled(); }));
    EXPECT_EQ(w.AnalIzmen(), ChangeCheckResult::GoOn);
    EXPECT_EQ(rig.dialogs.saveChangesQuestions, 0);

    // The operator's move afterwards is a change.
    const QPoint moved = w.pos() + QPoint(1, 0);
    w.move(moved);
    // A move may arrive with a delay, so the check waits until the window really stands at the new
    // position.
    ASSERT_TRUE(RunUntil([&] { return w.pos() == moved; }));
    EXPECT_EQ(w.AnalIzmen(), ChangeCheckResult::Stop);
    EXPECT_EQ(rig.dialogs.saveChangesQuestions, 1);
}

TEST(MainWindow, ClosingCleansUpAndSavesTheRecentList) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    rig.dialogs.openPath = rig.projectPath;
    w.action(QStringLiteral("Open"))->trigger();
    w.show();
    QTest::qWait(20);
    // The path is kept here so that the file can be looked for after the window has closed.
    const QString marker = w.markerFile().path();
    ASSERT_TRUE(QFileInfo::exists(marker));
    // No drops the change and lets the window close, unlike Cancel, which would keep it open.
    rig.dialogs.saveChangesAnswer = SaveAnswer::No;
    w.model().ProjectChanged = true;
    EXPECT_TRUE(w.close());
    // The marker goes with the close itself; the window object still exists at this point.
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(rig.settings.values.value(QStringLiteral("MRUFiles/0")), rig.projectPath);
}

// Closing during a run asks first; "Нет" keeps the window and the run, "Да" ends the run as
// Stop does, so the protocol says when supervision ended, and then the window goes.
TEST(MainWindow, ClosingDuringARunAsksAndEndsTheRunAsStopDoes) {
    // Both states are covered because a paused run has no active loop and yet is not stopped: a
    // close that looked only at the loop would let it go without a question.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        WindowRig rig(QStringLiteral("/RUN %P"));
        MainWindow& w = *rig.window;
        QSignalSpy closed(&w, &MainWindow::closed);
        w.show();
        ASSERT_TRUE(RunUntil([&] { return rig.devices.polls() > 0; }));
        if (paused) {
            w.action(QStringLiteral("Pause"))->trigger();
            ASSERT_TRUE(RunUntil([&] { return !w.runner().loopActive(); }));
        }
        // The path is taken while the run exists, so that its protocol can be read after the
        // window has gone.
        const QString protocol = rig.ProtocolPath();

        rig.dialogs.stopRunAnswer = false;
        EXPECT_FALSE(w.close());
        EXPECT_EQ(rig.dialogs.stopRunQuestions, 1);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(closed.count(), 0);
        // Comparing with Stopped serves both rounds, since the state is running in one and paused
        // in the other.
        EXPECT_NE(w.runner().state(), runtime::RunState::Stopped);
        if (!paused) {
            // The counter has to pass the value taken after the refusal, so polls made before the
            // question do not count.
            const int polls = rig.devices.polls();
            ASSERT_TRUE(RunUntil([&] { return rig.devices.polls() > polls; }))
                << "the run goes on after \"Нет\"";
        }

        rig.dialogs.stopRunAnswer = true;
        w.close();
        // The window may go only after the run has ended, so the test waits for the closed signal
        // and does not rely on the result of close().
        ASSERT_TRUE(RunUntil([&] { return closed.count() == 1; }));
        // Two closes, two questions: the close that completes after the run has ended must not ask
        // again.
        EXPECT_EQ(rig.dialogs.stopRunQuestions, 2);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.runner().state(), runtime::RunState::Stopped);
        // Exactly one end event shows that stopping and closing do not both write it.
        EXPECT_EQ(ProtocolEvents(protocol).count(QStringLiteral("Завершение процесса")), 1);
    }
}

// Closing from outside (SIGTERM of the program) asks nothing and still ends the run first.
TEST(MainWindow, ClosingWithoutQuestionsEndsTheRunFirst) {
    WindowRig rig(QStringLiteral("/RUN %P"));
    MainWindow& w = *rig.window;
    QSignalSpy closed(&w, &MainWindow::closed);
    w.show();
    ASSERT_TRUE(RunUntil([&] { return rig.devices.polls() > 0; }));
    const QString protocol = rig.ProtocolPath();
    // A changed project would normally bring up the save question, so its count of 0 below means
    // something.
    w.model().ProjectChanged = true;
    w.CloseWithoutQuestions();
    ASSERT_TRUE(RunUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(rig.dialogs.stopRunQuestions, 0);
    EXPECT_EQ(rig.dialogs.saveChangesQuestions, 0);
    EXPECT_EQ(ProtocolEvents(protocol).count(QStringLiteral("Завершение процесса")), 1);
}

TEST(MainWindow, ADamagedProjectOpensAndSaysWhatItSkipped) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    w.OpenProcessFile(rig.projectPath);
    // The intact project reports nothing, so the problem found later comes from the two damages
    // made next.
    ASSERT_TRUE(rig.dialogs.problems.isEmpty());
    // The damage is written straight into the model and saved, so the file itself is readable and
    // just these two values are unusable.
    w.model().Zones[1].Picture = QByteArrayLiteral("no picture");
    w.model().Objects[kDevice].Left = -1000;
    rig.dialogs.savePath = rig.dir.filePath(QStringLiteral("damaged.ksv"));
    w.SaveProjectAs();
    w.OpenProcessFile(rig.dialogs.savePath);
    // Both damages are told in a single message, so the operator answers one box and not one for
    // each fault.
    ASSERT_EQ(rig.dialogs.problems.size(), 1);
    EXPECT_TRUE(rig.dialogs.problems.first().contains(QStringLiteral("зоны отображения № 1")));
    EXPECT_TRUE(rig.dialogs.problems.first().contains(QStringLiteral("вне видимой части")));
    // What could not be drawn is kept.
    EXPECT_EQ(w.model().Zones[1].Picture, QByteArrayLiteral("no picture"));
    EXPECT_EQ(w.model().Objects[kDevice].Left, -1000);
}

// A project in a place nobody can write to opens, and the window says it cannot be saved
// there before the operator edits it.
TEST(MainWindow, AProjectInAReadOnlyPlaceIsSaidUnsaveable) {
    talisk::test::ReadOnlyPlace place;
    // Whether a folder can be made unwritable depends on the system and the user running the test,
    // so the test is skipped where it cannot be arranged.
    if (!place.usable()) {
        GTEST_SKIP() << place.skipReason();
    }
    const QString project = QString::fromStdString(place.filePath("line1.ksv"));
    // The project has to be written before the place becomes read-only.
    testing::WriteProject(project);
    if (!place.makeReadOnly()) {
        GTEST_SKIP() << place.skipReason();
    }
    WindowRig rig;
    MainWindow& w = *rig.window;
    w.OpenProcessFile(project);
    // The objects are loaded in full: the place limits saving, not opening.
    EXPECT_EQ(w.model().Objects.count(), 2);
    ASSERT_EQ(rig.dialogs.problems.size(), 1);
    EXPECT_TRUE(rig.dialogs.problems.first().contains(QStringLiteral("Сохранение невозможно")))
        << rig.dialogs.problems.first().toStdString();
}

TEST(MainWindow, APlaceOutsideEveryScreenBringsTheWindowBackOnTheScreen) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    w.show();
    QTest::qWait(20);
    const QString elsewhere = rig.dir.filePath(QStringLiteral("elsewhere.ksv"));
    // The stored 9000 by 6000 become the 600 by 400 pixels checked below, so 15 stored units make
    // one pixel. The first two numbers put the window far outside the screen.
    testing::WriteProject(elsewhere, WindowPlacement{150000, 90000, 9000, 6000, kWindowNormal});
    w.OpenProcessFile(elsewhere);
    // An overlap with the screen is enough here; the window need not lie wholly inside it.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(w.geometry()));
    EXPECT_EQ(w.size(), QSize(600, 400)) << "the stored size is kept";
}

// A scheme larger than the window's area scrolls; one that fits shows no scroll bars.
TEST(MainWindow, SchemeLargerThanItsAreaScrolls) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    w.resize(700, 500);
    w.show();
    w.OpenProcessFile(rig.projectPath);
    SchemeView* view = w.schemeView();
    // The extent becomes valid only after the scheme has been measured, and before that missing
    // scroll bars would prove nothing.
    ASSERT_TRUE(RunUntil([&] { return view->schemeExtent().isValid(); }));
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    // A scheme that fits does not shrink the surface: it still fills the whole viewport.
    EXPECT_EQ(w.surface()->size(), view->viewport()->size());

    w.model().Objects[kDevice].Left = 1500;
    w.model().Objects[kDevice].Top = 1100;
    // The model was changed directly, so the window has to be told to draw and measure again.
    w.repaintScheme();
    ASSERT_TRUE(RunUntil([&] { return view->verticalScrollBar()->isVisible(); }));
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    // The device's left edge is at 1500 and its top at 1100, so a smaller surface could not reach
    // it.
    EXPECT_GE(w.surface()->width(), 1500);
    EXPECT_GE(w.surface()->height(), 1100);
    EXPECT_EQ(w.canvas().viewSize(), w.surface()->size()) << "the whole scheme is drawn";
    // The notice stays in the visible corner.
    EXPECT_LE(w.notice()->geometry().right(), view->viewport()->width());
}

// The demo plant opens at the placement it stores, and its scheme fits that window: nothing
// needs scrolling, and nothing counts as a change.
TEST(MainWindow, TheDemoPlantFitsItsWindow) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    const QString folder = rig.dir.filePath(QStringLiteral("demo"));
    // WriteDemoPlant returns a text, and an empty one means that the plant was written.
    ASSERT_EQ(demo::WriteDemoPlant(folder), QString());
    rig.dialogs.saveChangesAnswer = SaveAnswer::Cancel;
    w.show();
    w.OpenProcessFile(QDir(folder).filePath(QStringLiteral("plant.ksv")));
    SchemeView* view = w.schemeView();
    // Size and scroll bars can still change while the window is being placed, so both the
    // placement and the extent must be ready.
    ASSERT_TRUE(RunUntil([&] { return w.placementSettled() && view->schemeExtent().isValid(); }));
    EXPECT_EQ(w.size(), QSize(1240, 740));
    EXPECT_LE(view->schemeExtent().width(), view->viewport()->width());
    EXPECT_LE(view->schemeExtent().height(), view->viewport()->height());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    EXPECT_EQ(w.AnalIzmen(), ChangeCheckResult::GoOn);
    EXPECT_EQ(rig.dialogs.saveChangesQuestions, 0);
}

TEST(MainWindow, HelpKeysOpenTheirTopics) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    w.show();
    // F1 is answered by the widget that receives it: the scheme surface leads to topic 19, the
    // message window to 91, and the contents command to 1.
    w.surface()->setFocus();
    QTest::keyClick(w.surface(), Qt::Key_F1);
    EXPECT_EQ(help::HelpWindow::shared().currentContext(), 19);
    QTest::keyClick(w.messageWindow(), Qt::Key_F1);
    EXPECT_EQ(help::HelpWindow::shared().currentContext(), 91);
    w.action(QStringLiteral("mnuContents"))->trigger();
    EXPECT_EQ(help::HelpWindow::shared().currentContext(), 1);
    // The help window is shared by the whole program and outlives the rig, so it is closed here
    // and not left open for later tests.
    help::HelpWindow::shared().close();
}

// The scheme editor's seam: the surface hands it the mouse, double clicks, the
// context-menu key and F1.
TEST(SchemeSurface, HandsMouseKeysAndHelpToTheEditor) {
    // Writes the calls into one list in the order they arrive, so a single comparison checks their
    // kind, position, button and sequence.
    struct Recorder final : SchemeInputHandler {
        void schemeMousePress(QPointF at, Qt::MouseButton b, Qt::KeyboardModifiers) override {
            calls << QStringLiteral("press %1,%2 %3").arg(at.x()).arg(at.y()).arg(int(b));
        }
        // Moves are left out of the list, so pointer movement around a click cannot disturb the
        // expected sequence.
        void schemeMouseMove(QPointF, Qt::MouseButtons) override {}
        void schemeMouseRelease(QPointF at, Qt::MouseButton b, QPoint) override {
            calls << QStringLiteral("release %1,%2 %3").arg(at.x()).arg(at.y()).arg(int(b));
        }
        void schemeDoubleClick(QPointF at) override {
            calls << QStringLiteral("double %1,%2").arg(at.x()).arg(at.y());
        }
        void schemeContextMenu(QPointF, QPoint) override { calls << QStringLiteral("menu"); }
        bool schemeHelp() override {
            calls << QStringLiteral("help");
            return true;
        }
        QStringList calls;
    } editor;
    WindowRig rig;
    MainWindow& w = *rig.window;
    w.show();
    w.surface()->setInputHandler(&editor);
    // The right button has the value 2 in Qt, so this click gives "press 30,40 2" and "release
    // 30,40 2". It adds no "menu" entry.
    QTest::mouseClick(w.surface(), Qt::RightButton, {}, QPoint(30, 40));
    QTest::mouseDClick(w.surface(), Qt::LeftButton, {}, QPoint(5, 6));
    QTest::keyClick(w.surface(), Qt::Key_F1);
    EXPECT_EQ(editor.calls,
              (QStringList{QStringLiteral("press 30,40 2"), QStringLiteral("release 30,40 2"),
                           QStringLiteral("double 5,6"), QStringLiteral("help")}));
    // The surface holds a plain pointer to the local recorder, so it is detached before the test
    // ends.
    w.surface()->setInputHandler(nullptr);
}

// The title bar shows the whole caption, not "О программе... ess Manager".
TEST(AboutBox, IsWideEnoughForItsCaption) {
    AboutBox about;
    // The width is compared after show(), when the box has taken the size the operator sees.
    about.show();
    EXPECT_GE(about.width(), help::CaptionWidth(about));
}

TEST(MainWindow, UnfinishedCommandsShowTheNotice) {
    WindowRig rig;
    MainWindow& w = *rig.window;
    // trigger() has no effect on a disabled action, so two notices also show that both commands
    // are enabled.
    w.action(QStringLiteral("Test"))->trigger();
    w.action(QStringLiteral("mnuPasteDevice"))->trigger();
    EXPECT_EQ(rig.dialogs.unfinishedNotices, 2);
}

} // namespace
} // namespace ksv::window
