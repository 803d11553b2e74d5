// The editor's geometry without a window: hit order, frames, handles, drags and what a
// release writes back.
#include "plant_fixture.h"

#include <editor/context_menu_plan.h>
#include <editor/edit_geometry.h>

#include <gtest/gtest.h>

#include <set>

namespace ksv::editor {
namespace {

using testing::Plant;

// Halves settle on the even integer on both sides of zero: 0.5 and -0.5 give 0, 1.5 and 2.5 both
// give 2, and -7.5 gives -8. Other fractions go to the nearest integer. The drag and write-back
// expectations further down rest on this rule, so a change here shifts their numbers too.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2},   {-0.5, 0}, {-1.5, -2},
                                            {2.4, 2}, {2.6, 3}, {-2.6, -3}, {7.0, 7},  {-7.5, -8}};
    for (const auto& [value, rounded] : cases) {
        EXPECT_EQ(RoundHalfEven(value), rounded) << value;
    }
}

// Port 1, an RS-485 interface at (80, 10) 56 x 28, a GL-70 (81 x 63) at (300, 10);
// two overlapping texts in zone 0, a text and a mode-3 reference in zone 1.
class HitTest : public ::testing::Test {
protected:
    // The order of the calls matters. The interface needs the port's index, the device the
    // interface's, and the reference the device's. firstText must be added before secondText,
    // because the overlap case expects the later one to win.
    void SetUp() override {
        port = plant.AddPort(1);
        interface = plant.AddInterface(port, kInterfaceKeyRS485);
        device = plant.AddDevice(interface, "GL-70", 16);
        // This text covers x 100..200, y 200..250 and the next one x 150..250, y 220..270, so they
        // share x 150..200, y 220..250. The zone text after them lies where zone 0 shows the
        // device, which lets one point be tried in both views.
        firstText = plant.AddText(0, 100, 200, 100, 50);
        secondText = plant.AddText(0, 150, 220, 100, 50);
        zoneText = plant.AddText(1, 300, 10, 100, 70);
        // With graph mode 3 the graph takes one more box height above the text box, so this
        // reference answers from y = 100 - 40 = 60 down to y = 140.
        reference = plant.AddReference(device, 1, 1, 50, 100, 100, 40, 3);
    }
    Plant plant;
    int port = 0;
    int interface = 0;
    int device = 0;
    int firstText = 0;
    int secondText = 0;
    int zoneText = 0;
    int reference = 0;
};

TEST_F(HitTest, SearchesKindsInOrderAndTheLastItemWins) {
    struct Case {
        const char* what;
        int zone;
        double x;
        double y;
        ItemKind kind;
        int index;
    };
    // Right and bottom edges belong to the item: the device at (300, 10), 81 x 63, is still hit at
    // (381, 73). In zone 1 the same point finds the zone text. The point (390, 55) is inside that
    // text but right of the device, so zone 0 finds nothing there. For the reference, y = 60 is
    // the first row that hits and y = 59 misses.
    const Case cases[] = {
        {"port, its corner counts", 0, 42, 24, ItemKind::Port, port},
        {"interface", 0, 80, 10, ItemKind::Object, interface},
        {"device", 0, 381, 73, ItemKind::Object, device},
        {"first text alone", 0, 110, 210, ItemKind::Text, firstText},
        {"overlap: the later text", 0, 160, 230, ItemKind::Text, secondText},
        {"empty space", 0, 600, 400, ItemKind::None, 0},
        {"a zone shows no device", 1, 381, 73, ItemKind::Text, zoneText},
        {"a zone shows no port", 1, 20, 15, ItemKind::None, 0},
        {"zone 0 shows no zone text", 0, 390, 55, ItemKind::None, 0},
        {"reference graph above its text box", 1, 60, 60, ItemKind::Reference, reference},
        {"reference text box bottom edge", 1, 150, 140, ItemKind::Reference, reference},
        {"beyond the graph box", 1, 60, 59, ItemKind::None, 0},
        {"reference in zone 2 is not there", 2, 60, 110, ItemKind::None, 0},
    };
    for (const Case& c : cases) {
        // The current zone decides which items are searched, so it must be set before the call.
        // SelectAt also writes the model's selected indices, which carry over from case to case;
        // the check therefore uses the returned ItemRef.
        plant.model.CurrentZone = c.zone;
        const ItemRef hit = SelectAt(plant.model, c.x, c.y);
        EXPECT_EQ(hit, (ItemRef{c.kind, c.index})) << c.what;
    }
}

// The search tries ports, then objects, then texts, and stops at the first hit. A kind searched in
// vain gets index 0, the kind that hit gets its item, and later kinds keep their old value. A
// nonzero index can thus be left from an earlier click, and the returned ItemRef is what tells
// which item was hit.
TEST_F(HitTest, AHitSetsOnlyTheIndicesItReaches) {
    ProjectModel& model = plant.model;
    // The indices start nonzero so that "left alone" can be told from "cleared to 0".
    model.SelectedObject = device;
    model.SelectedText = firstText;
    SelectAt(model, 20, 15); // the port
    EXPECT_EQ(model.SelectedPort, port);
    EXPECT_EQ(model.SelectedObject, device) << "not reached";
    EXPECT_EQ(model.SelectedText, firstText) << "not reached";

    // The port search now fails and resets SelectedPort, while the text preset above survives
    // because the search ends at the interface.
    SelectAt(model, 90, 20); // the interface
    EXPECT_EQ(model.SelectedPort, 0);
    EXPECT_EQ(model.SelectedObject, interface);
    EXPECT_EQ(model.SelectedText, firstText) << "not reached";

    // A miss runs through the whole search, so the text index kept by the two clicks before is
    // cleared here as well.
    SelectAt(model, 700, 500); // nothing
    EXPECT_EQ(model.SelectedPort, 0);
    EXPECT_EQ(model.SelectedObject, 0);
    EXPECT_EQ(model.SelectedText, 0);
    EXPECT_EQ(model.SelectedReference, 0);
}

TEST_F(HitTest, AHiddenReferenceIsNeverHit) {
    plant.model.CurrentZone = 1;
    // The point tried next lies inside the reference's text box (x 50..150, y 100..140) and far
    // from the zone text, so the Visible flag alone turns the hit into a miss.
    plant.model.References[reference].Visible = false;
    EXPECT_TRUE(SelectAt(plant.model, 60, 110).isNone());
}

TEST(ItemFrame, IsTheBoxOnePixelLargerAndAReferenceCoversItsGraph) {
    Plant plant;
    const int text = plant.AddText(0, 10, 20, 100, 40);
    EXPECT_EQ(ItemFrame(plant.model, {ItemKind::Text, text}), (Frame{10, 20, 101, 41}));
    // The index is the graph mode, for a box at (10, 20) of 100 x 40. Modes 0 and 1 add nothing.
    // Mode 2 doubles the height downwards (2 * 40 + 1 = 81) and mode 3 upwards, from 20 - 40 =
    // -20. Mode 4 doubles the width to the left, from 10 - 100 = -90, and mode 5 to the right (2 *
    // 100 + 1 = 201). The extra pixel is added once, after the doubling.
    const Frame expected[] = {{10, 20, 101, 41},  {10, 20, 101, 41},  {10, 20, 101, 81},
                              {10, -20, 101, 81}, {-90, 20, 201, 41}, {10, 20, 201, 41}};
    // The upper bound must stay in step with the expected array, which is indexed by the mode.
    for (int mode = 0; mode <= 5; ++mode) {
        const int r = plant.AddReference(0, 1, 1, 10, 20, 100, 40, mode);
        EXPECT_EQ(ItemFrame(plant.model, {ItemKind::Reference, r}), expected[mode])
            << "graph mode " << mode;
    }
}

TEST(GrabAt, FiveImagePixelBandsGrabTheHandles) {
    const Frame frame{100, 200, 101, 51}; // a text 100 x 50 at (100, 200)
    struct Case {
        double x;
        double y;
        DragMode mode;
        bool handle;
    };
    // The frame's right and bottom edges are at 201 and 251. A band includes its fifth pixel: 105
    // still grabs the left edge, 105.5 already moves. Two opposite handles share one drag mode,
    // and the flag tells them apart: it is true for the left edge, the top edge and both left
    // corners, and false for the right edge, the bottom edge and both right corners.
    const Case cases[] = {
        {101, 201, DragMode::ResizeNwse, true},        {200, 250, DragMode::ResizeNwse, false},
        {105, 205, DragMode::ResizeNwse, true},        {101, 250, DragMode::ResizeNesw, true},
        {200, 201, DragMode::ResizeNesw, false},       {101, 225, DragMode::ResizeHorizontal, true},
        {201, 225, DragMode::ResizeHorizontal, false}, {150, 200, DragMode::ResizeVertical, true},
        {150, 251, DragMode::ResizeVertical, false},   {150, 225, DragMode::Move, false},
        {105.5, 225, DragMode::Move, false},
    };
    for (const Case& c : cases) {
        const Grab grab = GrabAt(ItemKind::Text, frame, c.x, c.y);
        EXPECT_EQ(grab.mode, c.mode) << c.x << ", " << c.y;
        EXPECT_EQ(grab.resizeHandle, c.handle) << c.x << ", " << c.y;
        // The offset runs from the frame's top-left corner to the pointer, whichever handle was
        // grabbed. DragTo needs it to keep the grabbed point under the pointer.
        EXPECT_EQ(grab.offsetX, c.x - 100);
        EXPECT_EQ(grab.offsetY, c.y - 200);
    }
    // On a text this point would grab the top-left corner, so the result depends on the item's
    // kind and not on the place.
    EXPECT_EQ(GrabAt(ItemKind::Object, frame, 101, 201).mode, DragMode::Move)
        << "ports and objects only move";
    EXPECT_EQ(GrabAt(ItemKind::Port, frame, 200, 250).mode, DragMode::Move);
}

TEST(DragTo, ResizesByTheHandleAndStopsAtTheLeastSize) {
    // The right and bottom edges are 201 and 251; the results below are measured from them when
    // the left or top side moves. The last two arguments of DragTo are the least width, 40, and
    // the least height, 14.
    const Frame frame{100, 200, 101, 51};
    // The top-left corner dragged up and left: the bottom-right corner stays put.
    Grab corner = GrabAt(ItemKind::Text, frame, 102, 202);
    // The grab offset is (2, 2), so the new corner is (80 - 2, 190 - 2) = (78, 188). The size is
    // what remains to the fixed edges: 201 - 78 = 123 and 251 - 188 = 63.
    Frame dragged = DragTo(corner, 80, 190, 40, 14);
    EXPECT_EQ(dragged, (Frame{78, 188, 123, 63}));
    EXPECT_EQ(dragged.Left + dragged.Width, frame.Left + frame.Width);
    EXPECT_EQ(dragged.Top + dragged.Height, frame.Top + frame.Height);

    // The right edge pulled far left: the width stops at the least width.
    const Grab right = GrabAt(ItemKind::Text, frame, 200, 225);
    // The pointer goes 200 to the left, which would make the width 101 - 200 = -99; it is held at
    // 40 and Left does not change.
    EXPECT_EQ(DragTo(right, 0, 225, 40, 14), (Frame{100, 200, 40, 51}));

    // The left edge pushed past the right one: the width stops, the frame slides.
    const Grab left = GrabAt(ItemKind::Text, frame, 101, 225);
    // Here the offset is 1, so Left becomes 299 although the old right edge was at 201. Left is
    // not held back when the width reaches its minimum, so the right edge travels along to 339.
    EXPECT_EQ(DragTo(left, 300, 225, 40, 14), (Frame{299, 200, 40, 51}));

    // Between pixels: the size rounds half to even, the place follows exactly.
    EXPECT_EQ(DragTo(left, 101.5, 225, 40, 14), (Frame{100.5, 200, 100, 51}));

    // The bottom-left corner changes left and bottom.
    const Grab bottomLeft = GrabAt(ItemKind::Text, frame, 101, 250);
    // Left becomes 91 - 1 = 90 and the width 201 - 90 = 111. The pointer went down by 10, so the
    // height grows from 51 to 61 while Top stays at 200.
    EXPECT_EQ(DragTo(bottomLeft, 91, 260, 40, 14), (Frame{90, 200, 111, 61}));

    // Moving keeps the size.
    const Grab move = GrabAt(ItemKind::Text, frame, 150, 225);
    // The offset is (50, 25), which gives 10.25 - 50 = -39.75 and 20 - 25 = -5. A move neither
    // rounds the place nor stops at zero; the rounding happens in WriteBack.
    EXPECT_EQ(DragTo(move, 10.25, 20, 40, 14), (Frame{-39.75, -5, 101, 51}));
}

TEST(WriteBack, AReferenceTakesItsTextBoxFromTheFrameByGraphMode) {
    struct Case {
        int graph;
        Frame frame;
        SchemeBox box; // Left, Top, Width, Height
    };
    // This is ItemFrame in reverse: take the extra pixel off, then halve the side the graph
    // shares. Mode 4 gives (241 - 1) / 2 = 120 for the width and 40 + 120 = 160 for Left. Mode 3
    // gives 100 / 2 = 50 for the height and 40 + 50 = 90 for Top. In the last row 63 / 2 = 31.5
    // rounds up to the even 32, and Top lands on 82.
    const Case cases[] = {
        {0, {40, 50, 121, 31}, {40, 50, 120, 30}},
        {1, {40, 50, 121, 31}, {40, 50, 120, 30}},
        {2, {40, 50, 121, 61}, {40, 50, 120, 30}},
        // Mode 3: the text box lies one new height below the frame's top.
        {3, {40, 40, 101, 101}, {40, 90, 100, 50}},
        {4, {40, 50, 241, 31}, {160, 50, 120, 30}},
        {5, {40, 50, 241, 31}, {40, 50, 120, 30}},
        // Halves of an odd size round to the even neighbour: 61 / 2 -> 30.5 -> 30.
        {2, {40, 50, 121, 62}, {40, 50, 120, 30}},
        {3, {40.4, 49.6, 121, 64}, {40, 82, 120, 32}},
    };
    for (const Case& c : cases) {
        // A fresh plant for each case keeps earlier results out. The reference starts as a 10 x 10
        // box at (0, 0), so the four values compared below must come from the frame.
        Plant plant;
        const int r = plant.AddReference(0, 1, 1, 0, 0, 10, 10, c.graph);
        WriteBack(plant.model, {ItemKind::Reference, r}, c.frame);
        const ReferenceRecord& ref = plant.model.References[r];
        EXPECT_EQ((SchemeBox{ref.Left, ref.Top, ref.Width, ref.Height}), c.box)
            << "graph mode " << c.graph;
    }
}

TEST(WriteBack, PortsAndObjectsTakeThePlaceTextsTheBox) {
    Plant plant;
    const int port = plant.AddPort(1);
    const int text = plant.AddText(0, 0, 0, 10, 10);
    // Both places are halves and go to the even neighbour, 20.5 to 20 and 31.5 to 32. The frame's
    // size of 99 is ignored for a port.
    WriteBack(plant.model, {ItemKind::Port, port}, {20.5, 31.5, 99, 99});
    EXPECT_EQ(plant.model.Ports[port].Left, 20);
    EXPECT_EQ(plant.model.Ports[port].Top, 32);
    EXPECT_EQ(plant.model.Ports[port].Width, 32) << "a port keeps its size";
    WriteBack(plant.model, {ItemKind::Text, text}, {5, 6, 101, 51});
    const TextRecord& t = plant.model.Texts[text];
    EXPECT_EQ((SchemeBox{t.Left, t.Top, t.Width, t.Height}), (SchemeBox{5, 6, 100, 50}));
    // Far off the scheme the place stays within what the file stores.
    WriteBack(plant.model, {ItemKind::Text, text}, {1e9, -1e9, 5e8, 101});
    // Places and sizes are clamped to the signed 16-bit range, -32768..32767, instead of wrapping
    // around.
    EXPECT_EQ(plant.model.Texts[text].Left, 32767);
    EXPECT_EQ(plant.model.Texts[text].Top, -32768);
    EXPECT_EQ(plant.model.Texts[text].Width, 32767);
}

// ---- the context menu ----

// Which shown items are enabled, as a set of item numbers.
std::set<int> Enabled(const ContextMenuPlan& plan) {
    std::set<int> items;
    // Plans are indexed by item number and the numbers start at 1, so the upper bound is
    // inclusive.
    for (int item = 1; item <= kMenuItemCount; ++item) {
        const MenuItemState& state = plan[static_cast<std::size_t>(item)];
        // An enabled but hidden item does not count, and separators are left out whatever their
        // state, so the sets compared below hold real choices.
        if (state.visible && state.enabled && !IsMenuSeparator(item)) {
            items.insert(item);
        }
    }
    return items;
}

TEST(ContextMenuPlan, EnablesByWhatWasHit) {
    Plant plant;
    const int port1 = plant.AddPort(1);
    const int port2 = plant.AddPort(2);
    const int interface = plant.AddInterface(port1, kInterfaceKeyRS485);
    const int device = plant.AddDevice(interface, "GL-70", 16);
    const int text = plant.AddText(0, 100, 200, 50, 20);
    const int reference = plant.AddReference(device, 1, 1, 10, 10, 50, 20);
    // The switched-off device is what puts the check mark on kNoPolling; the loop expects the mark
    // for a hit on this device and for no other case.
    plant.model.Objects[device].IsSwitchedOff = true;
    struct Case {
        const char* what;
        int zone;
        ItemRef hit;
        std::set<int> enabled;
    };
    // Port 1 carries the interface and port 2 is free, so empty space still offers another
    // interface, while a taken port offers editing and deleting instead of adding. Both port rows
    // lack kZoneProperties although the plan is asked with true.
    const Case cases[] = {
        {"empty space", 0, {}, {kAddInterface, kAddDevice, kAddText, kZoneProperties, kContinue}},
        {"free port", 0, {ItemKind::Port, port2}, {kAddInterface, kContinue}},
        {"taken port", 0, {ItemKind::Port, port1}, {kEditInterface, kDeleteInterface, kContinue}},
        {"interface",
         0,
         {ItemKind::Object, interface},
         {kEditInterface, kDeleteInterface, kZoneProperties, kContinue}},
        {"device",
         0,
         {ItemKind::Object, device},
         {kEditDevice, kDeleteDevice, kNoPolling, kZoneProperties, kContinue}},
        {"text", 0, {ItemKind::Text, text}, {kEditText, kDeleteText, kZoneProperties, kContinue}},
        {"empty space in a zone", 1, {}, {kAddText, kAddReference, kZoneProperties, kContinue}},
        {"reference",
         1,
         {ItemKind::Reference, reference},
         {kEditReference, kDeleteReference, kZoneProperties, kContinue}},
    };
    for (const Case& c : cases) {
        plant.model.CurrentZone = c.zone;
        const ContextMenuPlan plan = PlanContextMenu(plant.model, c.hit, true);
        EXPECT_EQ(Enabled(plan), c.enabled) << c.what;
        EXPECT_EQ(plan[kNoPolling].checked, c.hit.kind == ItemKind::Object && c.hit.index == device)
            << c.what;
    }
}

TEST(ContextMenuPlan, EmptySpaceOffersWhatTheProjectAllows) {
    Plant plant;
    // A new project without ports still offers an interface (whose dialog offers no port).
    EXPECT_EQ(Enabled(PlanContextMenu(plant.model, {}, true)),
              (std::set<int>{kAddInterface, kAddText, kZoneProperties, kContinue}));
    const int port = plant.AddPort(1);
    // The single port is now taken and an interface exists, so the offer changes from adding an
    // interface to adding a device.
    const int interface = plant.AddInterface(port, kInterfaceKeyLN7);
    // Every port taken, no device yet: a device, no interface, no reference.
    EXPECT_EQ(Enabled(PlanContextMenu(plant.model, {}, true)),
              (std::set<int>{kAddDevice, kAddText, kZoneProperties, kContinue}));
    plant.model.CurrentZone = 1;
    EXPECT_EQ(Enabled(PlanContextMenu(plant.model, {}, true)),
              (std::set<int>{kAddText, kZoneProperties, kContinue}))
        << "no device to refer to";
    // The first device is what makes kAddReference available in a zone; the same view without it
    // offered a text but no reference.
    plant.AddDevice(interface, "ZN20", 1);
    EXPECT_EQ(Enabled(PlanContextMenu(plant.model, {}, true)),
              (std::set<int>{kAddText, kAddReference, kZoneProperties, kContinue}));
}

TEST(ContextMenuPlan, ShowsTheGroupsOfTheView) {
    Plant plant;
    for (const int zone : {0, 3}) {
        plant.model.CurrentZone = zone;
        const ContextMenuPlan plan = PlanContextMenu(plant.model, {}, true);
        // This range and the next rely on the item numbers of a group being consecutive, so an
        // item inserted among them joins the group's check. The group belongs to zone 0, the
        // reference group to the other zones.
        for (int item = kAddInterface; item <= kDeleteDevice; ++item) {
            EXPECT_EQ(plan[static_cast<std::size_t>(item)].visible, zone == 0) << item;
        }
        for (int item = kAddReference; item <= kSeparatorAfterReferences; ++item) {
            EXPECT_EQ(plan[static_cast<std::size_t>(item)].visible, zone != 0) << item;
        }
        EXPECT_TRUE(plan[kAddText].visible);
        EXPECT_TRUE(plan[kNoPolling].visible);
        // With nothing hit this item stays in the menu of both views but is greyed out.
        EXPECT_FALSE(plan[kNoPolling].enabled);
        EXPECT_TRUE(plan[kContinue].visible);
    }
}

// The last argument is the state the item had before. A port disables it even if it was enabled, a
// text passes the old state on, and empty space enables it again. A right click on a text can
// therefore show a different menu depending on the click before it.
TEST(ContextMenuPlan, ZonePropertiesKeepTheirStateOverItems) {
    Plant plant;
    const int port = plant.AddPort(1);
    const int text = plant.AddText(0, 100, 100, 50, 20);
    EXPECT_FALSE(
        PlanContextMenu(plant.model, {ItemKind::Port, port}, true)[kZoneProperties].enabled);
    EXPECT_FALSE(
        PlanContextMenu(plant.model, {ItemKind::Text, text}, false)[kZoneProperties].enabled)
        << "after a port, a text keeps it disabled";
    EXPECT_TRUE(
        PlanContextMenu(plant.model, {ItemKind::Text, text}, true)[kZoneProperties].enabled);
    EXPECT_TRUE(PlanContextMenu(plant.model, {}, false)[kZoneProperties].enabled);
}

TEST(ContextMenuPlan, CaptionsInMenuOrder) {
    EXPECT_EQ(MenuItemCaption(kAddInterface), QStringLiteral("Добавить интерфейс"));
    EXPECT_EQ(MenuItemCaption(kNoPolling), QStringLiteral("Не опрашивать"));
    EXPECT_EQ(MenuItemCaption(kZoneProperties), QStringLiteral("Свойства зоны отображения"));
    EXPECT_EQ(MenuItemCaption(kContinue), QStringLiteral("Продолжить работу"));
    // These numbers must move together with the item numbering, since a new item before a
    // separator shifts it. Enabled() relies on the same test to leave separators out.
    const int separators[] = {4, 9, 13, 17, 19};
    for (const int item : separators) {
        EXPECT_TRUE(IsMenuSeparator(item)) << item;
    }
}

} // namespace
} // namespace ksv::editor
