// The editor put into the main window: its menu, and how it follows the window's
// project (saved, opened, created) and run.
#include "editor_rig.h"
#include "window_fixture.h"

#include <editor/context_menu_plan.h>
#include <editor_wiring.h>

#include <QMenuBar>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace ksv::editor {
namespace {

using window::testing::RunUntil;
using window::testing::WindowRig;

// Moves the small project's device by the editor (the reference of zone 1 stays).
void MoveDevice(window::MainWindow& w) {
    // The drag starts 3 pixels inside the device's corner. Objects have no resize handles, so a
    // grab that near the corner still moves. The point comes from the device's first place and not
    // from the model, so after a move it does not follow the device.
    const QPointF at(window::testing::kDeviceAt.x() + 3, window::testing::kDeviceAt.y() + 3);
    testing::SendMouse(w.surface(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // A move event names no button of its own, because none changed, but must report the left one
    // as held for the drag to go on.
    testing::SendMouse(w.surface(), QEvent::MouseMove, at + QPointF(40, 20), Qt::NoButton,
                       Qt::LeftButton);
    testing::SendMouse(w.surface(), QEvent::MouseButtonRelease, at + QPointF(40, 20),
                       Qt::LeftButton, Qt::NoButton);
}

TEST(EditorInWindow, EditMenuStandsBeforeTheProcessMenuWithALetterOfItsOwn) {
    WindowRig rig;
    // The editor is declared after the rig and so is destroyed first, while the window it is
    // attached to still exists.
    const std::unique_ptr<SchemeEditor> editor = AttachEditor(*rig.window);
    QStringList menus;
    for (QAction* menu : rig.window->menuBar()->actions()) {
        menus.append(menu->text());
    }
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&Файл"), QStringLiteral("Вставка"),
                                  QStringLiteral("П&равка"), QStringLiteral("&Процесс"),
                                  QStringLiteral("&Вид"), QStringLiteral("&Справка")}));
    // Alt and a letter opens one menu at once only while no other menu shares the letter.
    QSet<QChar> letters;
    for (const QString& menu : menus) {
        const qsizetype amp = menu.indexOf(QLatin1Char('&'));
        if (amp >= 0) {
            // Lower case makes "&П" and "&п" count as the same key. That is why the edit menu
            // marks its second letter, "р": the process menu already uses "П".
            const QChar letter = menu.at(amp + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << menu.toStdString();
            letters.insert(letter);
        }
    }
    EXPECT_EQ(rig.window->surface()->inputHandler(), editor.get());
    EXPECT_EQ(editor->undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(editor->redoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(editor->deleteAction()->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST(EditorInWindow, TheChangedStateFollowsSavingOpeningAndUndo) {
    WindowRig rig;
    window::MainWindow& w = *rig.window;
    const std::unique_ptr<SchemeEditor> editor = AttachEditor(w);
    w.OpenProcessFile(rig.projectPath);
    MoveDevice(w);
    EXPECT_TRUE(w.model().ProjectChanged);
    // Saving makes the current step of the history the unchanged one. Undo then leaves that step
    // and redo returns to it, which is what the checks below follow.
    w.SaveProject();
    EXPECT_FALSE(w.model().ProjectChanged);
    editor->undoAction()->trigger();
    EXPECT_TRUE(w.model().ProjectChanged) << "the file holds the moved device";
    editor->redoAction()->trigger();
    EXPECT_FALSE(w.model().ProjectChanged);

    // This leaves the project changed again, so that creating a new one has to ask. The answer No
    // keeps the file as saved, with the device moved by 40, and the last check reads that back.
    editor->undoAction()->trigger();
    rig.dialogs.saveChangesAnswer = SaveAnswer::No;
    w.NewProject();
    EXPECT_EQ(editor->history().count(), 0) << "another project, another history";
    EXPECT_FALSE(editor->undoAction()->isEnabled());
    MoveDevice(w); // nothing there in the new project
    w.OpenProcessFile(rig.projectPath);
    EXPECT_EQ(editor->history().count(), 0);
    EXPECT_EQ(w.model().Objects[window::testing::kDevice].Left, window::testing::kDeviceAt.x() + 40)
        << "the saved move";
}

TEST(EditorInWindow, NothingEditsWhileTheProcessRunsOrPauses) {
    WindowRig rig(QStringLiteral("/RUN %P"));
    window::MainWindow& w = *rig.window;
    const std::unique_ptr<SchemeEditor> editor = AttachEditor(w);
    w.show();
    // Waiting for a first poll makes sure that the process really runs before the drag is tried.
    ASSERT_TRUE(RunUntil([&] { return rig.devices.polls() > 0; }));
    const int left = w.model().Objects[window::testing::kDevice].Left;
    MoveDevice(w);
    EXPECT_EQ(w.model().Objects[window::testing::kDevice].Left, left);
    EXPECT_FALSE(editor->undoAction()->isEnabled());
    w.action(QStringLiteral("Pause"))->trigger();
    // The loop has ended here but the run is not yet stopped, and the editor must go by the run
    // and not by the loop.
    ASSERT_TRUE(RunUntil([&] { return !w.runner().loopActive(); }));
    MoveDevice(w);
    EXPECT_EQ(w.model().Objects[window::testing::kDevice].Left, left) << "paused is running";
    w.action(QStringLiteral("Stop"))->trigger();
    ASSERT_TRUE(RunUntil([&] { return w.runner().state() == runtime::RunState::Stopped; }));
    MoveDevice(w);
    // The same gesture works after the stop, so the two refusals above came from the run and not
    // from a drag that missed.
    EXPECT_EQ(w.model().Objects[window::testing::kDevice].Left, left + 40);
    EXPECT_TRUE(editor->undoAction()->isEnabled());
}

} // namespace
} // namespace ksv::editor
