// What the interface, reference, text and zone dialogs offer, check and store, and the
// colour tables of the pickers, without the dialogs.
#include "plant_fixture.h"

#include <editor/interface_form.h>
#include <editor/reference_form.h>
#include <editor/text_form.h>

#include <gtest/gtest.h>

namespace ksv::editor {
namespace {

using testing::Plant;

// ---- interface ----

class InterfaceFormTest : public ::testing::Test {
protected:
    // Ports 1 to 3 exist and only port 2 carries an interface, so 1 and 3 are the free ones. The
    // LN7, its device and the device's reference form a chain, which lets a test change the
    // interface and see what happens at the far end.
    void SetUp() override {
        for (int num = 1; num <= 3; ++num) {
            plant.AddPort(num);
        }
        ln7 = plant.AddInterface(2, kInterfaceKeyLN7, 120);
        device = plant.AddDevice(ln7, "ZN20", 3);
        reference = plant.AddReference(device, 1, 1, 0, 0, 50, 20);
    }
    // The key must be one the type table knows, since the entry found by FindByKey goes straight
    // into the choice. The port here is the positive number; the model stores it negated in Num.
    InterfaceChoice Choice(int port, const char* key, int mode = 0) const {
        return {port, plant.types.FindByKey(QString::fromLatin1(key)), mode, QStringLiteral("0")};
    }
    Plant plant;
    int ln7 = 0;
    int device = 0;
    int reference = 0;
};

TEST_F(InterfaceFormTest, PortListsByMode) {
    const ProjectModel& model = plant.model;
    // Port 0 means the dialog was opened from empty space: only the free ports 1 and 3 are
    // offered, nothing is preselected (-1) and the user may choose.
    const InterfacePortList fromSpace = InterfaceDialogPorts(model, DialogMode::Add, 0, 0);
    EXPECT_EQ(fromSpace.ports, (QList<int>{1, 3}));
    EXPECT_EQ(fromSpace.selected, -1);
    EXPECT_TRUE(fromSpace.enabled);
    // Opened on port 3, the list holds the taken port 2 as well and is locked. `selected` is an
    // index counted from 0, not a port number: port 3 is entry 2 of {1, 2, 3}.
    const InterfacePortList onPort = InterfaceDialogPorts(model, DialogMode::Add, 3, 0);
    EXPECT_EQ(onPort.ports, (QList<int>{1, 2, 3}));
    EXPECT_EQ(onPort.selected, 2);
    EXPECT_FALSE(onPort.enabled);
    // When editing, the interface's own port has to be in the list although it is taken, otherwise
    // it could not be shown as chosen. Port 2 is entry 1.
    const InterfacePortList editing = InterfaceDialogPorts(model, DialogMode::Edit, 0, ln7);
    EXPECT_EQ(editing.ports, (QList<int>{1, 2, 3}));
    EXPECT_EQ(editing.selected, 1);
    EXPECT_EQ(InterfaceDialogCaption(model, DialogMode::Add, 0),
              QStringLiteral("Определение интерфейса"));
    EXPECT_EQ(InterfaceDialogCaption(model, DialogMode::Add, 3),
              QStringLiteral("Com3: определение интерфейса"));
    EXPECT_EQ(InterfaceDialogCaption(model, DialogMode::Edit, 0),
              QStringLiteral("Изменение интерфейса"));

    // A model without ports gives an empty list.
    Plant empty;
    EXPECT_TRUE(InterfaceDialogPorts(empty.model, DialogMode::Add, 0, 0).ports.isEmpty());
}

TEST_F(InterfaceFormTest, AddPlacesTheInterfaceBesideItsPortOrOnTheClick) {
    ProjectModel& model = plant.model;
    // The last argument decides the placing: 3 puts the interface beside that port, 0 puts it on
    // the last click.
    const int onPort = AddInterface(model, plant.types, Choice(3, kInterfaceKeyRS485, 2), 3);
    const ObjectRecord& beside = model.Objects[onPort];
    // An interface keeps its port as a negative Num, so port 3 becomes -3.
    EXPECT_EQ(beside.Num, -3);
    EXPECT_EQ(beside.Typ, QStringLiteral("RS485"));
    EXPECT_EQ(beside.Name, QStringLiteral("Адаптер интерфейса RS-485"));
    EXPECT_EQ(beside.Text, QStringLiteral("Адаптер\rLN8"));
    EXPECT_EQ(beside.InterfaceMode, 2);
    EXPECT_EQ(beside.Left, 10 + 32 + 10);
    // 66 - 7 = 59, which centres a box 28 high on one 14 high that starts at 66: both have their
    // middle at 73.
    EXPECT_EQ(beside.Top, 66 - (28 - 14) / 2);
    EXPECT_TRUE(beside.Visible);

    // The click becomes the middle of the new interface. Half its size is 28 by 14, so (301, 101)
    // gives the corner (273, 87).
    model.LastClickX = 301;
    model.LastClickY = 101;
    const int fromSpace = AddInterface(model, plant.types, Choice(1, kInterfaceKeyLN7, 1), 0);
    const ObjectRecord& centred = model.Objects[fromSpace];
    EXPECT_EQ(centred.Num, -1);
    EXPECT_EQ(centred.Left, 301 - 28);
    EXPECT_EQ(centred.Top, 101 - 14);
    EXPECT_EQ(centred.InterfaceMode, 0) << "an LN7 always stores mode 0";
}

TEST_F(InterfaceFormTest, ChangingTheTypeRemovesTheDevicesMovingKeepsThem) {
    ProjectModel& model = plant.model;
    // The answer depends on the type alone: RS485 in place of LN7 costs the devices, LN7 again
    // does not.
    EXPECT_TRUE(InterfaceChangeRemovesDevices(model, plant.types, ln7,
                                              plant.types.FindByKey(QStringLiteral("RS485"))));
    EXPECT_FALSE(InterfaceChangeRemovesDevices(model, plant.types, ln7,
                                               plant.types.FindByKey(QStringLiteral("LN7"))));

    // Another free port: the place and the devices stay, the devices go with it.
    const std::int16_t left = model.Objects[ln7].Left;
    EditInterface(model, plant.types, ln7, Choice(3, kInterfaceKeyLN7));
    EXPECT_EQ(model.Objects[ln7].Num, -3);
    EXPECT_EQ(model.Objects[ln7].Left, left);
    EXPECT_EQ(model.DevicesOfInterface(ln7), (std::vector<int>{device}));
    EXPECT_EQ(model.Objects[device].NumPort, 3) << "polled on the interface's new port";

    // The port stays at 3 and only the type changes, which is enough to drop the devices. The
    // reference of a dropped device is hidden, not erased, so its old index can still be read
    // here.
    EditInterface(model, plant.types, ln7, Choice(3, kInterfaceKeyRS485, 1));
    EXPECT_TRUE(model.DevicesOfInterface(ln7).empty());
    EXPECT_FALSE(model.References[reference].Visible);
    EXPECT_EQ(model.Objects[ln7].Typ, QStringLiteral("RS485"));
    // Mode 1 is kept this time because the type is now RS485; the LN7 above stored 0 whatever was
    // asked.
    EXPECT_EQ(model.Objects[ln7].InterfaceMode, 1);
}

TEST(InterfaceForm, ModesMakersAndTimeout) {
    const InterfaceTypeTable types(testing::Metrics());
    EXPECT_EQ(InterfaceModeItem(0), 0);
    EXPECT_EQ(InterfaceModeItem(1), 1);
    // A stored mode beyond the list, here 7, is shown as the last item, 2, so the index stays
    // inside the list.
    EXPECT_EQ(InterfaceModeItem(7), 2);
    EXPECT_EQ(InterfaceModeItems().value(2), QStringLiteral("Управление сигналом DTR "));
    EXPECT_EQ(InterfaceMakerItems(types).value(0),
              QStringLiteral("Все типы пригодных интерфейсов"));
    // Maker 0 is the entry for all makers. With this table maker 1 gives the same two types.
    EXPECT_EQ(InterfaceTypesForMaker(types, 0), (QList<int>{1, 2}));
    EXPECT_EQ(InterfaceTypesForMaker(types, 1), (QList<int>{1, 2}));
    // Blanks around the number are dropped. Text that is no number gives 0, and so does
    // 99999999999, which does not fit a 32-bit int.
    EXPECT_EQ(TimeoutValue(QStringLiteral(" 250 ")), 250);
    EXPECT_EQ(TimeoutValue(QStringLiteral("abc")), 0);
    EXPECT_EQ(TimeoutValue(QStringLiteral("99999999999")), 0);
}

// ---- reference ----

TEST(ReferenceForm, ValidationOfRangesPeriodAndChannel) {
    // Lets the cases leave the device out: -1 stands for "no device" and turns into index 0, which
    // is refused, while any other value turns into 5. Without this each case would have to set a
    // device of its own.
    const auto valid = [](ReferenceEntries e) {
        e.deviceIndex = e.deviceIndex == -1 ? 0 : 5;
        return ValidateReference(e).ok;
    };
    struct Case {
        const char* what;
        ReferenceEntries entries;
        bool valid;
    };
    // The starting point is a period of 5 minutes with no range control, valid by itself, so a
    // refused case fails through its own change.
    ReferenceEntries base;
    base.hours = 0;
    base.minutes = 5;
    base.seconds = 0;
    // Works on a copy, so no case sees the changes of another.
    const auto with = [&](const std::function<void(ReferenceEntries&)>& change) {
        ReferenceEntries e = base;
        change(e);
        return e;
    };
    const Case cases[] = {
        {"plain", base, true},
        {"no device", with([](ReferenceEntries& e) { e.deviceIndex = -1; }), false},
        {"protocol every 0 s", with([](ReferenceEntries& e) {
             e.protocol = true;
             // Hours and seconds are 0 in the base, so clearing the minutes makes the whole period
             // 0 s, too short to log.
             e.minutes = 0;
         }),
         false},
        {"protocol without seconds shown", with([](ReferenceEntries& e) {
             e.protocol = true;
             // An empty optional is not read as 0: the 5 minutes alone would be a valid period,
             // yet the entry is refused.
             e.seconds.reset();
         }),
         false},
        {"permitted 0..100, warnings -10 and 110", with([](ReferenceEntries& e) {
             // Warning limits have to lie outside the permitted range: -10 is below 0 and 110 is
             // above 100.
             e.rangeControl = e.allowed = e.warnings = true;
             e.lowValue = "0";
             e.highValue = "100";
             e.lowDeadband = "-10";
             e.highDeadband = "110";
         }),
         true},
        {"warnings 5 and 95 inside the range", with([](ReferenceEntries& e) {
             // The same range as before, but 5 and 95 fall between 0 and 100, so the warnings are
             // refused.
             e.rangeControl = e.allowed = e.warnings = true;
             e.lowValue = "0";
             e.highValue = "100";
             e.lowDeadband = "5";
             e.highDeadband = "95";
         }),
         false},
        {"low not below high", with([](ReferenceEntries& e) {
             // Equal limits are refused too; the low one must be strictly smaller.
             e.rangeControl = e.allowed = true;
             e.lowValue = "100";
             e.highValue = "100";
         }),
         false},
        {"range control off ignores the limits", with([](ReferenceEntries& e) {
             // 100 above 1 would fail the order check, but `allowed` has no effect while
             // rangeControl is off.
             e.allowed = true;
             e.lowValue = "100";
             e.highValue = "1";
         }),
         true},
        {"warnings ticked while disabled still count", with([](ReferenceEntries& e) {
             // Unlike `allowed` in the case before, `warnings` is checked even with rangeControl
             // off.
             e.warnings = true;
             e.lowValue = "1";
         }),
         false},
        {"letters read as 0", with([](ReferenceEntries& e) {
             // "abc" counts as 0 and "1e3" as something greater, so the low limit is still below
             // the high one. Unreadable text is therefore no error here.
             e.rangeControl = e.allowed = true;
             e.lowValue = "abc";
             e.highValue = "1e3";
         }),
         true},
        {"channel list without a choice",
         with([](ReferenceEntries& e) { e.channelListEnabled = true; }), false},
        {"channel chosen", with([](ReferenceEntries& e) {
             e.channelListEnabled = true;
             e.channel = 8;
         }),
         true},
        {"deadband 4.9 and delay 30 on a range of 10", with([](ReferenceEntries& e) {
             // The range 10 to 20 spans 10, so the deadband must stay below half of that, 5, and
             // 4.9 just passes. The blanks around the delay are ignored.
             e.rangeControl = e.allowed = true;
             e.lowValue = "10";
             e.highValue = "20";
             e.alarmDeadband = "4.9";
             e.alarmDelay = " 30 ";
         }),
         true},
        {"deadband of half the range", with([](ReferenceEntries& e) {
             // Exactly half the span, 5 of 10, is already too much; the bound itself is excluded.
             e.rangeControl = e.allowed = true;
             e.lowValue = "10";
             e.highValue = "20";
             e.alarmDeadband = "5";
         }),
         false},
        {"negative deadband", with([](ReferenceEntries& e) {
             e.rangeControl = e.allowed = true;
             e.lowValue = "10";
             e.highValue = "20";
             e.alarmDeadband = "-1";
         }),
         false},
        {"delay not whole", with([](ReferenceEntries& e) {
             // The delay must be a whole number of seconds; 2.5 is refused, not rounded.
             e.rangeControl = e.allowed = true;
             e.lowValue = "10";
             e.highValue = "20";
             e.alarmDelay = "2.5";
         }),
         false},
        {"delay over a day", with([](ReferenceEntries& e) {
             // A day has 86400 s, so this is one second over the limit.
             e.rangeControl = e.allowed = true;
             e.lowValue = "10";
             e.highValue = "20";
             e.alarmDelay = "86401";
         }),
         false},
        {"range control off ignores deadband and delay", with([](ReferenceEntries& e) {
             // Both values would be refused under range control; without it they are not looked
             // at.
             e.alarmDeadband = "-1";
             e.alarmDelay = "x";
         }),
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valid(c.entries), c.valid) << c.what;
    }
    // This entry goes to ValidateReference directly, past the lambda above, so it needs a real
    // device index. At 256 characters it is one too long; chop(1) brings it to the permitted 255.
    ReferenceEntries longName = base;
    longName.deviceIndex = 1;
    longName.description = QString(256, QChar(u'Ж'));
    const FormValidation refused = ValidateReference(longName);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.note, QStringLiteral("«Описание»: не более 255 символов."));
    longName.description.chop(1);
    EXPECT_TRUE(ValidateReference(longName).ok);
}

TEST(ReferenceForm, StoresLimitsAndPeriodAsEntered) {
    ReferenceEntries e;
    e.deviceIndex = 4;
    e.channel = 3;
    e.protocol = true;
    e.hours = 2;
    e.minutes = 0;
    e.seconds = 30;
    // A blank and a null string both mean "no limit" and are stored as the unset marks, not as 0,
    // which would be a real limit.
    e.lowValue = QStringLiteral(" ");
    e.highValue = QString();
    e.lowDeadband = QStringLiteral("-5.5");
    // The decimal sign is the point. Reading stops at the comma, so "1,5" is stored as 1.0.
    e.highDeadband = QStringLiteral("1,5");
    e.description = QStringLiteral("Давление");
    ReferenceRecord working;
    // Marks of an existing graph, set to values other than 0 so that the reset below can be seen.
    working.GraphHead = 7;
    working.GraphTail = 9;
    const ReferenceRecord r = BuildReference(working, e);
    // 2 h 0 min 30 s is 2 * 3600 + 30 = 7230 s.
    EXPECT_EQ(r.Interval, 7230);
    EXPECT_EQ(r.Num, 4);
    EXPECT_EQ(r.Channel, 3);
    EXPECT_EQ(r.Value1, kLowerLimitUnset);
    EXPECT_EQ(r.Value2, kUpperLimitUnset);
    EXPECT_EQ(r.Value3, -5.5);
    EXPECT_EQ(r.Value4, 1.0);
    EXPECT_EQ(r.Description, QStringLiteral("Давление"));
    EXPECT_TRUE(r.Visible);
    EXPECT_EQ(r.GraphHead, 0) << "the graph starts again";
    EXPECT_EQ(r.GraphTail, 0);
    e.protocol = false;
    // The sign carries the protocol switch: with logging off the same period is stored negative,
    // so it is not lost.
    EXPECT_EQ(BuildReference(working, e).Interval, -7230);

    // Deadband and delay are taken with a checked range; without one they stay as they were.
    working.Deadband = 0.25;
    working.AlarmDelay = 7;
    e.alarmDeadband = QStringLiteral("1.5");
    e.alarmDelay = QStringLiteral("60");
    EXPECT_EQ(BuildReference(working, e).Deadband, 0.25);
    EXPECT_EQ(BuildReference(working, e).AlarmDelay, 7);
    // Both flags are set together here, and from then on the entered deadband and delay replace
    // those of the working record.
    e.rangeControl = e.allowed = true;
    EXPECT_EQ(BuildReference(working, e).Deadband, 1.5);
    EXPECT_EQ(BuildReference(working, e).AlarmDelay, 60);
    // With the range checked, an empty field means 0; it does not bring back the old 0.25 and 7.
    e.alarmDeadband.clear();
    e.alarmDelay.clear();
    EXPECT_EQ(BuildReference(working, e).Deadband, 0.0);
    EXPECT_EQ(BuildReference(working, e).AlarmDelay, 0);
    // The second argument is the value shown as an empty field. It is 0.0 here and
    // kLowerLimitUnset for the lower limit further down.
    EXPECT_EQ(LimitText(0, 0.0), QString());
    EXPECT_EQ(LimitText(2.5, 0.0), QStringLiteral("2.5"));

    // The way back from a stored interval: the minus sign gives `on` = false and 7230 s splits
    // into 2 h, 0 min and 30 s.
    const ProtocolPeriod shown = ProtocolPeriodOf(-7230);
    EXPECT_FALSE(shown.on);
    EXPECT_EQ(shown.hours, 2);
    EXPECT_EQ(shown.minutes, 0);
    EXPECT_EQ(shown.seconds, 30);
    // 43200 + 3661 = 46861 s is 13:01:01, and for 13 hours the hour field comes back empty.
    EXPECT_FALSE(ProtocolPeriodOf(12 * 3600 + 3661).hours.has_value());
    EXPECT_EQ(LimitText(kLowerLimitUnset, kLowerLimitUnset), QString());
    EXPECT_EQ(LimitText(-10, kLowerLimitUnset), QStringLiteral("-10"));
    // 0.1 must come out as typed, without the digits of its binary form.
    EXPECT_EQ(LimitText(0.1, kLowerLimitUnset), QStringLiteral("0.1"));
}

TEST(ReferenceForm, DevicesAndWhereTheyHang) {
    Plant plant;
    plant.AddPort(1);
    const int ln7 = plant.AddInterface(1, kInterfaceKeyLN7);
    const int device = plant.AddDevice(ln7, "ZN20", 3);
    plant.AddPort(2);
    const int bus = plant.AddInterface(2, kInterfaceKeyRS485);
    const int onBus = plant.AddDevice(bus, "GL-70", 16);
    // Item 0 stands for "no device" and the devices follow in order, so onBus is item 2.
    // Interfaces are not listed.
    const ReferenceDeviceList list = ReferenceDevices(plant.model);
    EXPECT_EQ(list.items, (QStringList{QStringLiteral("Прибор не определен"),
                                       QStringLiteral("ZN-20 Измеритель"),
                                       QStringLiteral("GL-70 Двухканальный ПИД-регулятор")}));
    EXPECT_EQ(list.itemOf(onBus), 2);
    // An interface is not a device, so its index falls back to item 0.
    EXPECT_EQ(list.itemOf(bus), 0);
    // The wording follows the adapter: a device on an LN7 has a channel number, one on RS-485 a
    // base address. Both come from the number given to AddDevice.
    EXPECT_EQ(DeviceInfoText(plant.model, device),
              QStringLiteral("Подключен к порту COM1, адаптер интерфейса LN7, канал № 3"));
    EXPECT_EQ(
        DeviceInfoText(plant.model, onBus),
        QStringLiteral("Подключен к порту COM2, адаптер интерфейса RS-485, базовый адрес 16"));
    // A comment on the device replaces the connection text altogether, with its outer blanks
    // removed.
    plant.model.Objects[onBus].Comment = QStringLiteral("  Котел  ");
    EXPECT_EQ(DeviceInfoText(plant.model, onBus), QStringLiteral("Котел"));
}

TEST(ReferenceForm, ANewReferenceStartsCentredInTheZoneShown) {
    Plant plant;
    // With one reference already present the new one is number 2, in its description and in its
    // sample text.
    plant.AddReference(0, 1, 1, 0, 0, 10, 10);
    plant.model.CurrentZone = 4;
    plant.model.LastClickX = 100;
    plant.model.LastClickY = 500;
    const ReferenceRecord r = NewReference(plant.model);
    EXPECT_EQ(r.Description, QStringLiteral("Ссылка № 2"));
    EXPECT_EQ(r.Text, QStringLiteral("Пример ссылки № 2: значение равно #"));
    EXPECT_EQ(r.Frame, 4);
    // The box is 233 by 145 around the click (100, 500). Left would be 100 - 116.5, below 0, and
    // is held at 0; top is 500 - 72.5 = 427.5, rounded to 428.
    EXPECT_EQ((SchemeBox{r.Left, r.Top, r.Width, r.Height}), (SchemeBox{0, 428, 233, 145}));
    EXPECT_EQ(r.Interval, -300) << "5 minutes, not logged";
    EXPECT_EQ(r.GraphPoint, 100);
    EXPECT_EQ(r.GraphColor, kColorBlue);
    EXPECT_EQ(r.ValColor, kColorGrey);
    EXPECT_EQ(r.Font, plant.model.DefaultFont);
    EXPECT_EQ(GraphModeItems().value(3), QStringLiteral("График над текстом"));
}

// ---- text and zone ----

TEST(TextForm, ANewTextAtTheCornerStaysOnTheScheme) {
    Plant plant;
    // Half of 161 by 57 is 80.5 by 28.5, so a click at (3, 4) would put the corner at negative
    // coordinates. Both are raised to 0.
    plant.model.LastClickX = 3;
    plant.model.LastClickY = 4;
    const TextRecord text = NewText(plant.model);
    EXPECT_EQ(text.Text, QStringLiteral("Пример текста № 1"));
    EXPECT_EQ((SchemeBox{text.Left, text.Top, text.Width, text.Height}),
              (SchemeBox{0, 0, 161, 57}));
    EXPECT_FALSE(text.RamVisible);
    EXPECT_EQ(text.RamColor, kColorRed);
    EXPECT_FALSE(text.ZalVisible);
    EXPECT_EQ(text.ZalColor, kColorWhite);
    plant.model.LastClickX = 300;
    plant.model.LastClickY = 201;
    const TextRecord centred = NewText(plant.model);
    EXPECT_EQ(centred.Left, 220) << "300 - 80.5 rounds to the even 220";
    // 201 - 28.5 = 172.5 also rounds to the even neighbour, 172.
    EXPECT_EQ(centred.Top, 172);
}

TEST(TextForm, BarsReachThePictureAndNeverBelowTheLeastSize) {
    TextRecord text;
    text.Left = -20;
    text.Top = 30;
    text.Width = 25; // narrower than "ПРОБА"
    text.Height = 900;
    const TextBars bars = TextDialogBars(text, 800, 600, 40, 14);
    // A BarRange holds least, greatest and current value. The least left position drops to -20, so
    // a text that begins outside the picture can be shown where it is.
    EXPECT_EQ(bars.left, (BarRange{-20, 800, -20}));
    EXPECT_EQ(bars.top, (BarRange{0, 600, 30}));
    // The current 25 stays as stored although the bar begins at 40, the least width passed in.
    EXPECT_EQ(bars.width, (BarRange{40, 800, 25}));
    // The text is taller than the 600 of the picture, so the bar is stretched to 900 to reach it.
    EXPECT_EQ(bars.height, (BarRange{14, 900, 900}));
    // Zone 0 is the process scheme as a whole and has a caption without a number.
    EXPECT_EQ(ZoneDialogCaption(0), QStringLiteral("Свойства отображения схемы процесса"));
    EXPECT_EQ(ZoneDialogCaption(3), QStringLiteral("Свойства отображения зоны № 3"));
}

TEST(Colours, BasicAndFontColours) {
    EXPECT_EQ(BasicColours().size(), 48);
    EXPECT_TRUE(IsBasicColour(kColorWhite));
    EXPECT_FALSE(IsBasicColour(RgbColor(255, 220, 225))) << "pale pink";
    EXPECT_EQ(FontColours().size(), 16);
    EXPECT_TRUE(IsBasicFontColour(RgbColor(128, 0, 0)));
    EXPECT_FALSE(IsBasicFontColour(RgbColor(255, 140, 0))) << "dark orange";

    FontLook font{
        QStringLiteral("MS Sans Serif"), 8.25F, true, false, false, false, RgbColor(255, 140, 0)};
    FontLook chosen = font;
    chosen.FontColor = kColorBlue;
    // The last argument tells ApplyFontChoice to leave the colour out, both when comparing and
    // when copying. The result says whether the font changed.
    EXPECT_FALSE(ApplyFontChoice(font, chosen, true)) << "only the ignored colour differs";
    EXPECT_EQ(font.FontColor, RgbColor(255, 140, 0));
    chosen.FontItalic = true;
    EXPECT_TRUE(ApplyFontChoice(font, chosen, true));
    EXPECT_TRUE(font.FontItalic);
    EXPECT_EQ(font.FontColor, RgbColor(255, 140, 0)) << "the colour stays dark orange";
    // The italic style already matches, so the colour alone makes this a change once it is no
    // longer ignored.
    EXPECT_TRUE(ApplyFontChoice(font, chosen, false));
    EXPECT_EQ(font.FontColor, kColorBlue);
}

} // namespace
} // namespace ksv::editor
