/*
 * Exercises the in-memory project: port detection, resetting to a new project, deletion with
 * renumbering, link lookups, reference geometry and text measuring. The lists count from 1, and
 * records are linked by position: a device's Num is the index of its interface, a reference's Num
 * the index of its device, and an interface's Num is minus the index of its port. Deleting an
 * object therefore changes numbers stored in records that stay. FakePortProbe decides which ports
 * open and FixedTextMeasurer gives fixed metrics, so the expected coordinates can be worked out by
 * hand.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ksv {
namespace {

using test::FakePortProbe;

TEST(CheckPort, StacksOpenablePortsDownTheLeftEdge) {
    FakePortProbe probe({2, 5, 8});
    const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
    ProjectModel model;
    model.Ports.append({7, false, 1, 1, 1, 1}); // replaced, not kept
    model.CheckPort(probe, measurer);

    // The numbers 1 to 8 are tried in ascending order, and a port that opens does not end the
    // search.
    EXPECT_EQ(probe.asked, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(model.Ports.count(), 3);
    // The caption has four characters, so the width is 4 * 7 = 28 and the height one line of 13.
    const int width = 4 * test::kCharWidth; // "Com0"
    const int h = test::kLineHeight;
    EXPECT_EQ(model.Ports[1], (PortRecord{2, true, 10, 10, std::int16_t(width), std::int16_t(h)}));
    // Top depends on the place in the list and not on the port number: the n-th port found sits at
    // (n - 1) * 2 * h + 10. With h = 13 ports 2, 5 and 8 get 10, 36 and 62.
    EXPECT_EQ(model.Ports[2], (PortRecord{5, true, 10, std::int16_t(2 * h + 10),
                                          std::int16_t(width), std::int16_t(h)}));
    EXPECT_EQ(model.Ports[3], (PortRecord{8, true, 10, std::int16_t(4 * h + 10),
                                          std::int16_t(width), std::int16_t(h)}));
}

TEST(CheckPort, NoOpenablePortGivesAnEmptyList) {
    FakePortProbe probe;
    const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
    ProjectModel model;
    model.CheckPort(probe, measurer);
    EXPECT_TRUE(model.Ports.isEmpty());
}

TEST(MkNewProcess, EmptiesTheProjectAndDetectsPorts) {
    const DeviceCatalogue catalogue;
    const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
    const InterfaceTypeTable interfaces(measurer);
    ProjectModel model = test::FullModel(catalogue, interfaces);
    // Raised by hand so that the last expectation proves the reset clears it.
    model.ProjectChanged = true;
    // The scratch text must be reset along with the list; it is compared separately with a default
    // TextRecord.
    model.Texts.scratch().Text = QStringLiteral("preview");
    // FullModel holds ports 1 and 3, so a list with just port 4 shows that detection replaced the
    // old records.
    FakePortProbe probe({4});

    model.MkNewProcess(probe, measurer);

    EXPECT_TRUE(model.Objects.isEmpty());
    EXPECT_TRUE(model.Texts.isEmpty());
    EXPECT_TRUE(model.References.isEmpty());
    EXPECT_EQ(model.Texts.scratch(), TextRecord{});
    ASSERT_EQ(model.Ports.count(), 1);
    EXPECT_EQ(model.Ports[1].Num, 4);
    // FullModel fills zones 0, 3 and 5, so leftovers there would fail the comparison.
    for (const ZoneSettings& zone : model.Zones) {
        EXPECT_EQ(zone, ZoneSettings{});
    }
    EXPECT_FALSE(model.ProjectChanged);
}

// One object of a DeleteObjectAt case: its Num and a name to follow it by.
struct Obj {
    // Negative for an interface, minus its port index; positive for a device, the index of its
    // interface.
    int num;
    std::string name;
};
// One reference of a case. Deleting its device clears visible but keeps the record and its num, so
// references can be matched by position before and after.
struct Ref {
    int num;
    bool visible;
};
struct DeleteCase {
    // Also serves as the gtest name of the case, so it must be unique and made of letters and
    // digits.
    std::string title;
    std::vector<Obj> objects;
    std::vector<Ref> references;
    int deleteAt;        // object index
    bool wholeInterface; // DeleteInterfaceWithDevices instead of DeleteObjectAt
    std::vector<Obj> expectedObjects;
    std::vector<Ref> expectedReferences;
};

class DeleteObjectAtTest : public testing::TestWithParam<DeleteCase> {};

// Builds a model from the case's lists, runs one of the two deletions and compares what is left.
TEST_P(DeleteObjectAtTest, RenumbersLinks) {
    const DeleteCase& c = GetParam();
    ProjectModel model;
    for (const Obj& o : c.objects) {
        ObjectRecord r;
        r.Num = static_cast<std::int16_t>(o.num);
        // Typ carries the name because Num may change during the deletion and cannot identify the
        // record afterwards.
        r.Typ = QString::fromStdString(o.name);
        model.Objects.append(r);
    }
    for (const Ref& ref : c.references) {
        ReferenceRecord r;
        r.Num = static_cast<std::int16_t>(ref.num);
        r.Visible = ref.visible;
        model.References.append(r);
    }

    if (c.wholeInterface) {
        model.DeleteInterfaceWithDevices(c.deleteAt);
    } else {
        model.DeleteObjectAt(c.deleteAt);
    }

    // ASSERT and not EXPECT: with a different count the loop could index past the end of
    // expectedObjects.
    ASSERT_EQ(model.Objects.count(), static_cast<int>(c.expectedObjects.size()));
    for (int i = 1; i <= model.Objects.count(); ++i) {
        // The model's lists count from 1, the vector from 0.
        const Obj& want = c.expectedObjects[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(model.Objects[i].Num, want.num) << "object " << i;
        EXPECT_EQ(model.Objects[i].Typ.toStdString(), want.name) << "object " << i;
    }
    ASSERT_EQ(model.References.count(), static_cast<int>(c.expectedReferences.size()));
    for (int i = 1; i <= model.References.count(); ++i) {
        const Ref& want = c.expectedReferences[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(model.References[i].Num, want.num) << "reference " << i;
        EXPECT_EQ(model.References[i].Visible, want.visible) << "reference " << i;
    }
}

// In DeviceBeforeAnotherInterface, deleting a1 at index 2 moves b from 4 to 3, so b1 and b2 change
// Num from 4 to 3, while b keeps -2 because that names a port. References to 3, 5 and 6 become 2,
// 4 and 5; the one to 2 is hidden and keeps its number. In InterfaceWithScatteredDevices objects
// 1, 3 and 5 go; two of them stood before b1, so the reference to 4 becomes 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteObjectAtTest,
    testing::Values(
        // Device 2 of 4 (index 3): its references hide, those of devices 3 and 4
        // move down, an earlier hidden reference keeps its Num.
        DeleteCase{"SecondOfFourDevices",
                   {{-1, "if"}, {1, "d1"}, {1, "d2"}, {1, "d3"}, {1, "d4"}},
                   {{3, true}, {4, true}, {5, true}, {4, false}, {2, true}},
                   3,
                   false,
                   {{-1, "if"}, {1, "d1"}, {1, "d3"}, {1, "d4"}},
                   {{3, false}, {3, true}, {4, true}, {4, false}, {2, true}}},
        // The last device of an LN7 interface: the interface stays alone.
        DeleteCase{"LastDeviceOfInterface",
                   {{-1, "if"}, {1, "d1"}},
                   {{2, true}},
                   2,
                   false,
                   {{-1, "if"}},
                   {{2, false}}},
        // A device of the first interface: the later interface and its devices
        // move down and follow each other.
        DeleteCase{"DeviceBeforeAnotherInterface",
                   {{-1, "a"}, {1, "a1"}, {1, "a2"}, {-2, "b"}, {4, "b1"}, {4, "b2"}},
                   {{3, true}, {5, true}, {6, true}, {2, true}},
                   2,
                   false,
                   {{-1, "a"}, {1, "a2"}, {-2, "b"}, {3, "b1"}, {3, "b2"}},
                   {{2, true}, {4, true}, {5, true}, {2, false}}},
        // An interface between two others, with its devices.
        DeleteCase{"InterfaceBetweenTwoOthers",
                   {{-1, "a"}, {1, "a1"}, {-2, "b"}, {3, "b1"}, {3, "b2"}, {-3, "c"}, {6, "c1"}},
                   {{4, true}, {5, true}, {7, true}, {2, true}},
                   3,
                   true,
                   {{-1, "a"}, {1, "a1"}, {-3, "c"}, {3, "c1"}},
                   {{4, false}, {5, false}, {4, true}, {2, true}}},
        // An interface whose devices are not contiguous with it.
        DeleteCase{"InterfaceWithScatteredDevices",
                   {{-1, "a"}, {-2, "b"}, {1, "a1"}, {2, "b1"}, {1, "a2"}},
                   {{3, true}, {4, true}, {5, true}},
                   1,
                   true,
                   {{-2, "b"}, {1, "b1"}},
                   {{3, false}, {2, true}, {5, false}}},
        DeleteCase{"OnlyObject", {{-1, "a"}}, {}, 1, false, {}, {}},
        DeleteCase{"IndexZeroChangesNothing",
                   {{-1, "a"}, {1, "a1"}},
                   {{2, true}},
                   0,
                   false,
                   {{-1, "a"}, {1, "a1"}},
                   {{2, true}}},
        DeleteCase{"IndexPastTheEndChangesNothing",
                   {{-1, "a"}, {1, "a1"}},
                   {{2, true}},
                   3,
                   false,
                   {{-1, "a"}, {1, "a1"}},
                   {{2, true}}}),
    [](const testing::TestParamInfo<DeleteCase>& param) { return param.param.title; });

TEST(ModelLookups, FollowTheLinks) {
    ProjectModel model;
    // Objects 1 and 3 are interfaces on port indexes 2 and 1. Objects 2 and 5 are devices of
    // interface 1, objects 4 and 6 of interface 3.
    for (int num : {-2, 1, -1, 3, 1, 3}) {
        ObjectRecord r;
        r.Num = static_cast<std::int16_t>(num);
        model.Objects.append(r);
    }
    // The second reference names device 2 but is hidden, so ReferencesOfDevice(2) gives 1 and 4
    // and passes over it.
    for (auto [num, visible] : {std::pair{2, true}, {2, false}, {5, true}, {2, true}}) {
        ReferenceRecord r;
        r.Num = static_cast<std::int16_t>(num);
        r.Visible = visible;
        model.References.append(r);
    }
    model.Ports.append({1, true, 0, 0, 0, 0});
    model.Ports.append({4, true, 0, 0, 0, 0});
    model.Ports.append({6, true, 0, 0, 0, 0});

    EXPECT_EQ(model.InterfaceOfPort(1), 3);
    EXPECT_EQ(model.InterfaceOfPort(2), 1);
    // Port 3 exists but no object has Num -3. Zero means "not found", which cannot clash with an
    // index that starts at 1.
    EXPECT_EQ(model.InterfaceOfPort(3), 0);
    EXPECT_EQ(model.InterfaceOfPort(0), 0);
    EXPECT_EQ(model.DevicesOfInterface(1), (std::vector<int>{2, 5}));
    EXPECT_EQ(model.DevicesOfInterface(3), (std::vector<int>{4, 6}));
    // Index 0 finds nothing, so the result of a failed lookup can be passed on to the next one.
    EXPECT_TRUE(model.DevicesOfInterface(0).empty());
    EXPECT_EQ(model.ReferencesOfDevice(2), (std::vector<int>{1, 4}));
    EXPECT_EQ(model.ReferencesOfDevice(5), (std::vector<int>{3}));
    EXPECT_TRUE(model.ReferencesOfDevice(0).empty());
    // Takes a port's own number and returns its place in the list: number 4 is second, while
    // number 2 is absent although index 2 exists.
    EXPECT_EQ(model.FindPortByNum(4), 2);
    EXPECT_EQ(model.FindPortByNum(2), 0);
}

TEST(ReferenceGeometry, GraphBoxAndAreaPerMode) {
    struct Case {
        int graph;
        // Empty in mode 0, which has no graph.
        std::optional<SchemeBox> graphBox;
        // The smallest box around text and graph together.
        SchemeBox area;
    };
    // Boxes are left, top, width, height. Mode 1 puts the graph over the text, 2 below, 3 above, 4
    // to the left and 5 to the right, in the text's own size. In mode 3 the graph's top is 50 - 10
    // = 40, so the area starts at 40 and is 10 + 10 = 20 high.
    const Case cases[] = {
        {0, std::nullopt, {100, 50, 20, 10}},
        {1, SchemeBox{100, 50, 20, 10}, {100, 50, 20, 10}},
        {2, SchemeBox{100, 60, 20, 10}, {100, 50, 20, 20}},
        {3, SchemeBox{100, 40, 20, 10}, {100, 40, 20, 20}},
        {4, SchemeBox{80, 50, 20, 10}, {80, 50, 40, 10}},
        {5, SchemeBox{120, 50, 20, 10}, {100, 50, 40, 10}},
    };
    for (const Case& c : cases) {
        ReferenceRecord r;
        r.Left = 100;
        r.Top = 50;
        r.Width = 20;
        r.Height = 10;
        r.Graph = static_cast<std::int16_t>(c.graph);
        EXPECT_EQ(ReferenceGraphBox(r), c.graphBox) << "mode " << c.graph;
        EXPECT_EQ(ReferenceArea(r), c.area) << "mode " << c.graph;
    }
}

TEST(MeasureText, WidestLineAndAllLines) {
    const FixedTextMeasurer measurer(7, 13);
    // A lone carriage return breaks the line: the longer line has 7 characters, 7 * 7 = 49 wide,
    // and two lines are 2 * 13 = 26 high.
    EXPECT_EQ(MeasureText(measurer, QStringLiteral("Адаптер\rLN7")), (TextExtent{49, 26}));
    // A CR LF pair counts as one break, giving three lines and not four: 3 * 13 = 39, with the
    // widest at 4 * 7 = 28.
    EXPECT_EQ(MeasureText(measurer, QStringLiteral("ab\r\nabcd\nx")), (TextExtent{28, 39}));
    EXPECT_EQ(MeasureText(measurer, QStringLiteral("ПРОБА")), (TextExtent{35, 13}));
}

} // namespace
} // namespace ksv
