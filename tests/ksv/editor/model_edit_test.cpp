// The editor's commands on the model and their undo: deletes with their cascades,
// and edits that bring back exactly the records and indices that were there.
#include "plant_fixture.h"

#include <editor/device_form.h>
#include <editor/edit_operations.h>
#include <editor/model_edit.h>

#include <gtest/gtest.h>

namespace ksv::editor {
namespace {

using testing::Plant;
using testing::StoredProject;

// Three ports, each with an interface: RS-485 with two devices, LN7 with three, RS-485
// with one; references on several devices, one of them deleted earlier.
class ThreeBuses : public ::testing::Test {
protected:
    void SetUp() override {
        for (int num = 1; num <= 3; ++num) {
            plant.AddPort(num);
        }
        bus1 = plant.AddInterface(1, kInterfaceKeyRS485);
        plant.AddDevice(bus1, "GL-70", 16);
        plant.AddDevice(bus1, "GL-80", 20);
        ln7 = plant.AddInterface(2, kInterfaceKeyLN7);
        for (int channel = 1; channel <= 3; ++channel) {
            // The indices are kept as they were when added. They go stale as soon as a lower
            // object is deleted.
            ln7Devices.push_back(plant.AddDevice(ln7, "ZN20", channel));
        }
        bus3 = plant.AddInterface(3, kInterfaceKeyRS485);
        lastDevice = plant.AddDevice(bus3, "GL-70", 40);
        onLn7 = plant.AddReference(ln7Devices[1], 2, 1, 10, 10, 100, 30);
        onLast = plant.AddReference(lastDevice, 1, 1, 10, 60, 100, 30);
        hiddenEarlier = plant.AddReference(lastDevice, 2, 1, 10, 110, 100, 30);
        // Hidden by hand, as an earlier deletion would leave it, so that its device number can be
        // watched while others are renumbered.
        plant.model.References[hiddenEarlier].Visible = false;
    }
    Plant plant;
    int bus1 = 0;
    int ln7 = 0;
    int bus3 = 0;
    std::vector<int> ln7Devices;
    int lastDevice = 0;
    int onLn7 = 0;
    int onLast = 0;
    int hiddenEarlier = 0;
};

TEST_F(ThreeBuses, DeletingAnInterfaceTakesItsDevicesAndUndoBringsEverythingBack) {
    ProjectModel& model = plant.model;
    // The snapshot has to be taken before Record, which runs the change on the model at once.
    const StoredProject before(model);
    EXPECT_EQ(DeleteInterfaceQuestion(model, ln7),
              QStringLiteral("К выбранному интерфейсу подключены приборы. При удалении интерфейса "
                             "будут удалены и все подключенные к нему приборы. Если имеются ссылки "
                             "на эти приборы, они также будут уничтожены.\n\nИтак, Вы "
                             "действительно хотите удалить данный интерфейс?"));

    const ModelEdit edit =
        ModelEdit::Record(model, [&](ProjectModel& m) { m.DeleteInterfaceWithDevices(ln7); });
    const StoredProject after(model);

    // Four objects go, the LN7 and its three devices, and five remain.
    EXPECT_EQ(model.Objects.count(), 9 - 4);
    EXPECT_EQ(model.InterfaceOfPort(2), 0) << "the port is free for a new interface";
    EXPECT_FALSE(model.References[onLn7].Visible);
    // Everything behind the removed block moves down by four: bus3 from 8 to 4 and its device from
    // 9 to 5.
    const int movedInterface = bus3 - 4;
    const int movedDevice = lastDevice - 4;
    EXPECT_EQ(model.Objects[movedInterface].Num, -3);
    EXPECT_EQ(model.Objects[movedDevice].Num, movedInterface) << "devices follow their interface";
    EXPECT_EQ(model.References[onLast].Num, movedDevice);
    // The old number 9 stays in the hidden record although only five objects are left. Check
    // Visible before following the Num of a reference.
    EXPECT_EQ(model.References[hiddenEarlier].Num, lastDevice) << "a hidden reference keeps it";

    edit.undo(model);
    EXPECT_EQ(StoredProject(model), before);
    // Redo must reach the same state as the first run, renumbering included, so it is compared
    // with the snapshot taken after that run.
    edit.redo(model);
    EXPECT_EQ(StoredProject(model), after);
}

// The middle LN7 device, object 6, has a reference and the first, object 5, has none, so the two
// give different questions.
TEST_F(ThreeBuses, DeletingADeviceHidesItsReferencesAndRenumbersTheLaterOnes) {
    ProjectModel& model = plant.model;
    EXPECT_EQ(DeleteDeviceQuestion(model, ln7Devices[1]),
              QStringLiteral("На выбранный прибор имеются ссылки. При уничтожении прибора будут "
                             "уничтожены и все ссылки на него.\n\nИтак, Вы действительно хотите "
                             "удалить данный прибор?"));
    EXPECT_EQ(DeleteDeviceQuestion(model, ln7Devices[0]),
              QStringLiteral("Вы действительно хотите удалить данный прибор?"));
    const StoredProject before(model);
    const ModelEdit edit =
        ModelEdit::Record(model, [&](ProjectModel& m) { DeleteDevice(m, ln7Devices[1]); });
    EXPECT_FALSE(model.References[onLn7].Visible);
    // Only one object was removed, so the device of the last bus moves from 9 to 8.
    EXPECT_EQ(model.References[onLast].Num, lastDevice - 1);
    // Channels 1 and 3 are still in use. The index ln7 remains right because the interface, 4,
    // comes before the deleted device.
    EXPECT_EQ(FreeChannels(model, ln7, 0), (QList<int>{2, 4, 5, 6, 7, 8}))
        << "channel 2 is free again";
    edit.undo(model);
    EXPECT_EQ(StoredProject(model), before);
}

TEST_F(ThreeBuses, AnInterfaceWithoutDevicesIsAskedAboutPlainly) {
    ProjectModel& model = plant.model;
    // The highest index goes first, so the stored lower ones stay right. In ascending order,
    // deleting 5 and 6 would bring the last bus's device down to 7, and the third step would
    // delete that one.
    for (const int device : {ln7Devices[2], ln7Devices[1], ln7Devices[0]}) {
        DeleteDevice(model, device);
    }
    EXPECT_EQ(DeleteInterfaceQuestion(model, ln7),
              QStringLiteral("Вы действительно хотите удалить данный интерфейс?"));
}

// A clicked port takes precedence over the selected object, and the selection follows to its
// interface. With SelectedPort at 0 the selected object itself decides.
TEST_F(ThreeBuses, CommandsActOnTheInterfaceOfThePortRightClicked) {
    ProjectModel& model = plant.model;
    model.SelectedObject = lastDevice; // selected before
    model.SelectedPort = 2;
    EXPECT_EQ(InterfaceForCommand(model), ln7);
    EXPECT_EQ(model.SelectedObject, ln7);
    model.SelectedPort = 0;
    model.SelectedObject = lastDevice;
    EXPECT_EQ(InterfaceForCommand(model), 0) << "a device is no interface";
    EXPECT_EQ(DeviceForCommand(model), lastDevice);
    // The index lies beyond the nine objects, and the command finds nothing instead of reading
    // outside the list.
    model.SelectedObject = 99;
    EXPECT_EQ(DeviceForCommand(model), 0);
    model.SelectedReference = hiddenEarlier;
    EXPECT_EQ(ReferenceForCommand(model), 0) << "a deleted reference is not offered again";
}

// The two lists behave differently on deletion: a text is really removed and the rest close up,
// while a reference is only hidden and keeps its place.
TEST_F(ThreeBuses, TextsAndReferencesAndThePollingSwitch) {
    ProjectModel& model = plant.model;
    const int first = plant.AddText(0, 0, 0, 50, 20);
    const int second = plant.AddText(0, 0, 40, 50, 20);
    // Copied before the deletion, because the index second no longer names that text afterwards.
    const QString secondText = model.Texts[second].Text;
    DeleteText(model, first);
    EXPECT_EQ(model.Texts.count(), 1);
    EXPECT_EQ(model.Texts[1].Text, secondText) << "later texts move down";
    DeleteReference(model, onLast);
    EXPECT_FALSE(model.References[onLast].Visible);
    EXPECT_EQ(model.References.count(), 3) << "a reference stays in the list";
    ToggleSwitchedOff(model, lastDevice);
    EXPECT_TRUE(model.Objects[lastDevice].IsSwitchedOff);
    ToggleSwitchedOff(model, bus3);
    EXPECT_FALSE(model.Objects[bus3].IsSwitchedOff) << "an interface has no polling";
}

// An edit that touches nothing but scratch slots must record nothing, or undo would gain steps
// that change no stored data.
TEST(ModelEdit, KeepsOnlyTheRecordsThatChangedAndIgnoresTheScratchSlot) {
    Plant plant;
    const int text = plant.AddText(0, 10, 10, 50, 20);
    plant.AddText(0, 10, 40, 50, 20);
    ProjectModel& model = plant.model;
    const StoredProject before(model);
    EXPECT_TRUE(ModelEdit::Record(model, [](ProjectModel& m) {
                    m.Texts.scratch().Text = QStringLiteral("preview");
                    m.References.scratch().Visible = true;
                }).isEmpty());
    // Changes two separate parts, a text and a zone, so one edit has to restore both.
    const ModelEdit moved = ModelEdit::Record(model, [&](ProjectModel& m) {
        m.Texts[text].Left = 200;
        m.Zones[2].StretchPicture = true;
    });
    ASSERT_FALSE(moved.isEmpty());
    const StoredProject after(model);
    moved.undo(model);
    EXPECT_EQ(StoredProject(model), before);
    // StoredProject blanks the scratch slots, so the comparison above cannot see them. This check
    // shows that undo does not overwrite a preview.
    EXPECT_EQ(model.Texts.scratch().Text, QStringLiteral("preview")) << "scratch left alone";
    moved.redo(model);
    EXPECT_EQ(StoredProject(model), after);
}

} // namespace
} // namespace ksv::editor
