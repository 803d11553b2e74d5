// The editor on the drawing surface: the mouse at pixel positions, the context menu, the
// Delete key, double clicks, and undo and redo of whole commands.
#include "editor_rig.h"

#include <editor/context_menu_plan.h>

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace ksv::editor {
namespace {

using testing::EditorRig;
using testing::SendMouse;
using testing::StoredProject;

// Port 1 with an RS-485 interface (80, 10, 56 x 28) and a GL-70 (300, 10, 81 x 63); port 2
// free; a text in the whole scheme (100, 200, 100 x 50); in zone 1 a text (300, 300) and
// two references on the GL-70: graph above the text (50, 150, 100 x 40) and plain
// (400, 100, 100 x 40).
class SchemeEditorTest : public ::testing::Test {
protected:
    // Each Add call returns the index that later calls take as their parent, so the port comes
    // before the interface, the interface before the device and the device before its references.
    // The repaint comes last so that it covers the items just added.
    void SetUp() override {
        testing::Plant& plant = rig.plant;
        port = plant.AddPort(1);
        freePort = plant.AddPort(2);
        interface = plant.AddInterface(port, kInterfaceKeyRS485);
        device = plant.AddDevice(interface, "GL-70", 16);
        text = plant.AddText(0, 100, 200, 100, 50);
        zoneText = plant.AddText(1, 300, 300, 100, 50);
        graphAbove = plant.AddReference(device, 1, 1, 50, 150, 100, 40, 3);
        plain = plant.AddReference(device, 2, 1, 400, 100, 100, 40);
        rig.canvas.RepaintProcess(false);
    }
    ProjectModel& model() { return rig.plant.model; }

    EditorRig rig;
    // Indices returned by the plant's Add calls. The tests use them directly on the model's Ports,
    // Objects, Texts and References lists.
    int port = 0;
    int freePort = 0;
    int interface = 0;
    int device = 0;
    int text = 0;
    int zoneText = 0;
    int graphAbove = 0;
    int plain = 0;
};

TEST_F(SchemeEditorTest, DraggingATextCornerResizesItWithAFrameThatLeavesThePictureAlone) {
    const StoredProject before(model());
    // The copy keeps the pixels as they were before the drag, so the comparison during the drag is
    // not made against the live image itself.
    const QImage picture = rig.canvas.image().copy();
    // The press lands two pixels inside the top-left corner (100, 200), close enough to grab that
    // corner instead of moving the text.
    SendMouse(&rig.surface, QEvent::MouseButtonPress, {102, 202}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(rig.surface.cursor().shape(), Qt::SizeFDiagCursor);
    // As Qt reports a move, no button changes state while the left one is held. The pointer
    // travels (-22, -12), so the corner goes to (78, 188). The frame grows from 101 x 51 to 123 x
    // 63, one pixel more each way than the stored box.
    SendMouse(&rig.surface, QEvent::MouseMove, {80, 190}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(rig.editor->frames()->selectionFrame(), QRectF(78, 188, 123, 63));
    EXPECT_TRUE(rig.editor->frames()->isVisibleTo(&rig.surface));
    EXPECT_EQ(rig.canvas.image(), picture) << "the frame is drawn above the picture";
    SendMouse(&rig.surface, QEvent::MouseButtonRelease, {80, 190}, Qt::LeftButton, Qt::NoButton);

    EXPECT_FALSE(rig.editor->frames()->isVisibleTo(&rig.surface));
    EXPECT_EQ(rig.surface.cursor().shape(), Qt::ArrowCursor);
    // The stored size grows by the same travel: 100 + 22 = 122 and 50 + 12 = 62.
    const TextRecord& t = model().Texts[text];
    EXPECT_EQ((SchemeBox{t.Left, t.Top, t.Width, t.Height}), (SchemeBox{78, 188, 122, 62}));
    EXPECT_EQ(t.Left + t.Width, 200) << "the bottom-right corner stays put";
    EXPECT_TRUE(model().ProjectChanged);
    EXPECT_EQ(rig.editor->history().count(), 1);
    const StoredProject after(model());

    // Undo has to restore the whole project and also the unchanged state, because the history is
    // then back at the point where the project was opened.
    rig.editor->undoAction()->trigger();
    EXPECT_EQ(StoredProject(model()), before);
    EXPECT_FALSE(model().ProjectChanged) << "back where it was opened";
    rig.editor->redoAction()->trigger();
    EXPECT_EQ(StoredProject(model()), after);
    EXPECT_TRUE(model().ProjectChanged);
}

TEST_F(SchemeEditorTest, AReferenceWithItsGraphAboveIsResizedByItsTopEdge) {
    // The zone is switched directly in the model, so the test repaints before it uses the mouse on
    // the zone's items.
    model().CurrentZone = 1;
    rig.canvas.RepaintProcess(false);
    // The frame covers graph and text: (50, 110, 101 x 81); its top edge is grabbed.
    rig.Drag({100, 111}, {100, 91});
    // The top edge rises by 20 while the bottom stays at 190. Graph and text together grow from 80
    // to 100 high and share that equally, so the text gets 50 from y = 140 and the graph 50 from y
    // = 90.
    const ReferenceRecord& r = model().References[graphAbove];
    EXPECT_EQ((SchemeBox{r.Left, r.Top, r.Width, r.Height}), (SchemeBox{50, 140, 100, 50}));
    const std::optional<SchemeBox> graph = ReferenceGraphBox(r);
    ASSERT_TRUE(graph);
    EXPECT_EQ(*graph, (SchemeBox{50, 90, 100, 50})) << "the graph fills the frame's upper half";
}

TEST_F(SchemeEditorTest, ShrinkingStopsAtTheSizeOfTheProbeWord) {
    // The right edge is pulled far past the left one. The width stops at its lower limit and Left
    // keeps its value, so the box neither flips over nor gets pushed along. The limit is one less
    // than MinItemWidth, in line with the frame being a pixel larger than the stored box.
    rig.Drag({199, 225}, {20, 225});
    EXPECT_EQ(model().Texts[text].Width, model().MinItemWidth - 1);
    EXPECT_EQ(model().Texts[text].Left, 100);
    rig.Drag({120, 247}, {120, 100});
    EXPECT_EQ(model().Texts[text].Height, model().MinItemHeight - 1);
}

TEST_F(SchemeEditorTest, PortsAndObjectsMoveAndOnlyInTheWholeScheme) {
    // The port starts at (10, 10) and travels (20, 100). The unchanged width shows that this was a
    // move and not a resize.
    rig.Drag({20, 15}, {40, 115});
    EXPECT_EQ(model().Ports[port].Left, 30);
    EXPECT_EQ(model().Ports[port].Top, 110);
    EXPECT_EQ(model().Ports[port].Width, 32);
    rig.Drag({301, 11}, {351, 31}); // the device's corner is no handle
    EXPECT_EQ(model().Objects[device].Left, 350);
    EXPECT_EQ(model().Objects[device].Width, 81);

    model().CurrentZone = 1;
    // The drags above have set the flag. It is cleared here so that a change made by the next drag
    // would show.
    model().ProjectChanged = false;
    const StoredProject before(model());
    rig.Drag({360, 30}, {500, 30}); // where the device is in the whole scheme
    EXPECT_EQ(StoredProject(model()), before);
    EXPECT_FALSE(model().ProjectChanged);
    // Pressing where the current zone has nothing leaves no object selected, although the device
    // was dragged just before.
    EXPECT_EQ(model().SelectedObject, 0);
    rig.Drag({350, 325}, {360, 335}); // the zone's own text moves
    EXPECT_EQ(model().Texts[zoneText].Left, 310);
}

TEST_F(SchemeEditorTest, AClickOnAnItemCountsAsAChangeWithoutAnUndoStep) {
    // Press and release at one point move nothing, so there is nothing to undo, yet the project is
    // still marked as changed.
    rig.Click({150, 225});
    EXPECT_TRUE(model().ProjectChanged);
    EXPECT_EQ(rig.editor->history().count(), 0);
    model().ProjectChanged = false;
    rig.Click({700, 500});
    EXPECT_FALSE(model().ProjectChanged) << "empty space";
}

TEST_F(SchemeEditorTest, NothingEditsWhileAProcessRuns) {
    rig.running = true;
    // UpdateCommands brings the actions' enabled state in line with the running flag; the two
    // isEnabled checks below depend on it.
    rig.editor->UpdateCommands();
    const StoredProject before(model());
    // The ways to edit are tried in turn: drag, menu command, double click, Delete action and a
    // command run directly. The menu and the dialogs must not even open.
    rig.Drag({150, 225}, {300, 400});
    rig.RightClick({150, 225}, kDeleteText);
    rig.DoubleClick({90, 20});
    rig.editor->deleteAction()->trigger();
    rig.editor->RunCommand(kAddText);
    EXPECT_EQ(StoredProject(model()), before);
    EXPECT_EQ(rig.menusShown, 0);
    EXPECT_TRUE(rig.dialogsSeen.isEmpty());
    EXPECT_FALSE(rig.editor->deleteAction()->isEnabled());
    EXPECT_FALSE(rig.editor->undoAction()->isEnabled());

    // A drag made between runs leaves one step in the history. The undo action then has something
    // to take back, and only the run can be what holds it off: Left stays at 100 + 10 = 110.
    rig.running = false;
    rig.Drag({150, 225}, {160, 235});
    rig.running = true;
    rig.editor->UpdateCommands();
    rig.editor->undoAction()->trigger();
    EXPECT_EQ(model().Texts[text].Left, 110) << "no undo during a run either";
}

TEST_F(SchemeEditorTest, DeletingAnInterfaceFromItsPortTakesDevicesAndReferencesUndoneAsOne) {
    const StoredProject before(model());
    // Answers for the confirmation questions are set beforehand; false stands for No.
    rig.messages.answers = {false};
    rig.RightClick({20, 15}, kDeleteInterface);
    EXPECT_EQ(StoredProject(model()), before) << "No changes nothing";
    // This is an ASSERT because the next line reads element 0 and needs it to exist.
    ASSERT_EQ(rig.messages.questions.size(), 1);
    EXPECT_TRUE(rig.messages.questions[0].startsWith(
        QStringLiteral("К выбранному интерфейсу подключены приборы.")));

    rig.messages.answers = {true};
    rig.RightClick({20, 15}, kDeleteInterface);
    // The interface and its device leave Objects, while the references stay in their list and are
    // only made invisible, so their indices still work here. All of it has to form a single
    // history step.
    EXPECT_TRUE(model().Objects.isEmpty());
    EXPECT_FALSE(model().References[graphAbove].Visible);
    EXPECT_FALSE(model().References[plain].Visible);
    EXPECT_EQ(rig.editor->history().count(), 1);
    const StoredProject after(model());

    rig.editor->undoAction()->trigger();
    EXPECT_EQ(StoredProject(model()), before);
    rig.editor->redoAction()->trigger();
    EXPECT_EQ(StoredProject(model()), after);
}

TEST_F(SchemeEditorTest, TheMenuOfAPortTheDeviceAndEmptySpace) {
    // Command 0 picks nothing, so the menu only opens and its actions can be inspected. Port 1
    // already has an interface, which can be edited but not added again.
    rig.RightClick({20, 15}, 0);
    EXPECT_TRUE(rig.editor->menuAction(kEditInterface)->isEnabled());
    EXPECT_FALSE(rig.editor->menuAction(kAddInterface)->isEnabled());
    EXPECT_FALSE(rig.editor->menuAction(kZoneProperties)->isEnabled());
    EXPECT_FALSE(rig.editor->menuAction(kAddReference)->isVisible());

    // Choosing the command switches polling off for the device, and the next menu must show that
    // as a check mark.
    rig.RightClick({340, 40}, kNoPolling);
    EXPECT_TRUE(model().Objects[device].IsSwitchedOff);
    rig.RightClick({340, 40}, 0);
    EXPECT_TRUE(rig.editor->menuAction(kNoPolling)->isChecked());
    EXPECT_FALSE(rig.editor->menuAction(kZoneProperties)->isEnabled()) << "kept from the port";

    // The click position is rounded to the nearest pixel, not cut off: 601.4 gives 601 and 400.6
    // gives 401.
    rig.RightClick({601.4, 400.6}, 0);
    EXPECT_EQ(model().LastClickX, 601);
    EXPECT_EQ(model().LastClickY, 401);
    EXPECT_TRUE(rig.editor->menuAction(kZoneProperties)->isEnabled());
    EXPECT_TRUE(rig.editor->menuAction(kAddInterface)->isEnabled()) << "port 2 is free";
    EXPECT_EQ(rig.menusShown, 4);

    // The keyboard's menu key opens the same menu.
    rig.editor->schemeContextMenu({20, 15}, {});
    EXPECT_EQ(rig.menusShown, 5);
    EXPECT_TRUE(rig.editor->menuAction(kEditInterface)->isEnabled());
}

TEST_F(SchemeEditorTest, TheDeleteKeyAsksLikeTheMenu) {
    rig.surface.show();
    rig.surface.activateWindow();
    // Key events sent to the surface work as shortcuts only in an active window, so the test waits
    // for activation before it sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.surface));
    rig.surface.setFocus();
    QTest::keyClick(&rig.surface, Qt::Key_Delete);
    EXPECT_TRUE(rig.messages.questions.isEmpty()) << "nothing selected";

    rig.Click({150, 225});
    // The answers are used in order: No for the first key press, Yes for the second. There is no
    // new click between them, so a refused deletion has to keep the selection.
    rig.messages.answers = {false, true};
    QTest::keyClick(&rig.surface, Qt::Key_Delete);
    EXPECT_EQ(model().Texts.count(), 2);
    QTest::keyClick(&rig.surface, Qt::Key_Delete);
    EXPECT_EQ(rig.messages.questions,
              (QStringList{QStringLiteral("Вы действительно хотите удалить данный текст?"),
                           QStringLiteral("Вы действительно хотите удалить данный текст?")}));
    EXPECT_EQ(model().Texts.count(), 1);
    // Deleting closes the gap in the list: the zone's text was at index 2 and is now at 1. Indices
    // kept from before a deletion may therefore point elsewhere.
    EXPECT_EQ(model().Texts[1].Frame, 1) << "the zone's text moved down";

    rig.Click({340, 40});
    rig.messages.answers = {true};
    QTest::keyClick(&rig.surface, Qt::Key_Delete);
    EXPECT_TRUE(rig.messages.questions.last().startsWith(
        QStringLiteral("На выбранный прибор имеются ссылки.")));
    // The interface is the object that remains.
    EXPECT_EQ(model().Objects.count(), 1);

    // Steps come back in reverse order, first the device and then the text. Redo after both undos
    // repeats the oldest step, the deletion of the text.
    QTest::keyClick(&rig.surface, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model().Objects.count(), 2);
    QTest::keyClick(&rig.surface, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model().Texts.count(), 2);
    QTest::keyClick(&rig.surface, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(model().Texts.count(), 1);
}

TEST_F(SchemeEditorTest, DoubleClicksOpenTheObjectsAndReferencesButNotTexts) {
    // The points lie in the interface, the device and the whole scheme's text. The text adds no
    // entry to the dialogs seen, and the reference can be hit only after the switch to zone 1.
    rig.DoubleClick({90, 20});
    rig.DoubleClick({340, 40});
    rig.DoubleClick({150, 225});
    model().CurrentZone = 1;
    rig.DoubleClick({450, 120});
    EXPECT_EQ(rig.dialogsSeen, (QStringList{QStringLiteral("FormInt:Изменение интерфейса"),
                                            QStringLiteral("FormObj:Изменение прибора"),
                                            QStringLiteral("FormRefr:Изменение ссылки")}));
}

TEST_F(SchemeEditorTest, TheChangedStateFollowsTheHistory) {
    rig.Drag({150, 225}, {160, 225});
    // Saving makes the current place in the history the unchanged one. Undo leaves that place and
    // so counts as a change; redo returns to it.
    rig.editor->ProjectSaved();
    EXPECT_FALSE(model().ProjectChanged);
    rig.editor->undoAction()->trigger();
    EXPECT_TRUE(model().ProjectChanged) << "the saved state is gone";
    EXPECT_EQ(rig.editor->redoAction()->text(), QStringLiteral("&Повторить перемещение"));
    rig.editor->redoAction()->trigger();
    EXPECT_FALSE(model().ProjectChanged);

    // Replacing the project drops the history, since its steps belong to the previous contents.
    rig.editor->ProjectReplaced();
    EXPECT_EQ(rig.editor->history().count(), 0);
    EXPECT_FALSE(rig.editor->undoAction()->isEnabled());
}

} // namespace
} // namespace ksv::editor
