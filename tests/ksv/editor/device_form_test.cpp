// What the device dialog offers, checks and stores, without the dialog.
#include "plant_fixture.h"

#include <editor/device_form.h>

#include <gtest/gtest.h>

namespace ksv::editor {
namespace {

using testing::Plant;

// ExtractSettings counts parts from 1, so the loop asks for 1 to 4. The fourth part is the whole
// rest after the third comma: "1,2,3,4,5" gives "4,5". One comma is enough to get a first part, as
// "9600,e" shows, but the bare "9600" yields nothing even for part 1.
TEST(ExtractSettings, SplitsAtTheFirstThreeCommasTrimmedAndUpperCase) {
    struct Case {
        const char* settings;
        std::array<const char*, 4> parts;
    };
    const Case cases[] = {
        {"9600,E,8,2", {"9600", "E", "8", "2"}},
        {" 2400...115200 , n...o ,7...8, 1...2 ", {"2400...115200", "N...O", "7...8", "1...2"}},
        {"9600,e", {"9600", "E", "", ""}},
        {"9600", {"", "", "", ""}},
        {"", {"", "", "", ""}},
        {"1,2,3,4,5", {"1", "2", "3", "4,5"}},
    };
    for (const Case& c : cases) {
        for (int part = 1; part <= 4; ++part) {
            EXPECT_EQ(ExtractSettings(QString::fromUtf8(c.settings), part),
                      QString::fromUtf8(c.parts[static_cast<std::size_t>(part - 1)]))
                << c.settings << " part " << part;
        }
    }
}

// A type's pattern becomes four lists in the order speed, parity, data bits, stop bits. In a
// ChoiceList the number is the index of the preselected item and the flag says whether the user
// may choose; a fixed pattern such as "9600,E,8,2" gives one item per list and false.
TEST(SettingsLists, ExpandThePatternOfTheType) {
    const DeviceCatalogue catalogue;
    const auto lists = [&](const char* typ) {
        return SettingsLists(catalogue[catalogue.FindByTyp(QString::fromLatin1(typ))]);
    };
    const QStringList fromBaud2400 = {
        QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
        QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("28800"),
        QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
    const auto gl66 = lists("GL66"); // "2400...115200,N...O,7...8,1...2"
    EXPECT_EQ(gl66[0], (ChoiceList{fromBaud2400, 0, true}));
    // The items carry leading blanks that BuildDevice strips when it joins the settings. Data and
    // stop bits run downwards although the pattern reads 7...8 and 1...2, so one stop bit is item
    // 1, not item 0.
    EXPECT_EQ(gl66[1], (ChoiceList{{"    N", "    E", "    O"}, 0, true}));
    EXPECT_EQ(gl66[2], (ChoiceList{{"    8", "    7"}, 0, true}));
    EXPECT_EQ(gl66[3], (ChoiceList{{"    2", "    1"}, 1, true})) << "one stop bit preselected";

    const auto zn20 = lists("ZN20"); // "9600,E,8,2": fixed, disabled
    EXPECT_EQ(zn20[0], (ChoiceList{{"9600"}, 0, false}));
    EXPECT_EQ(zn20[1], (ChoiceList{{"    E"}, 0, false}));
    EXPECT_EQ(zn20[3], (ChoiceList{{"    2"}, 0, false}));

    QStringList withoutFast = fromBaud2400;
    withoutFast.removeAll(QStringLiteral("14400"));
    EXPECT_EQ(lists("GL50")[0].items, withoutFast) << "GL50 has no 14400 baud";
    EXPECT_EQ(lists("GL-50 v.02")[0].items, fromBaud2400);
    EXPECT_EQ(lists("GL-50 v.02")[2].items, (QStringList{"    8", "    7"}));
    EXPECT_EQ(lists("GL50")[2], (ChoiceList{{"    8"}, 0, false}));
}

// A letter's case does not matter here: "V" and "v" share the code 0x3E. A dot adds no byte but
// sets the low bit of the symbol before it, so "r" goes from 0x36 to 0x37 in "r.Cn", and "PV.Pr"
// has four symbols. A dot with nothing before it, or a character without a code, empties the whole
// result.
TEST(ASCIIToSymb, CodesEveryProtocolCharacter) {
    // The byte counts are spelled out because the code of "0" is a zero byte: taken as a plain C
    // string, the "0189" row would end before its first byte.
    const std::pair<const char*, QByteArray> cases[] = {
        {"rEAd", QByteArray("\x36\x1C\x14\x1A", 4)},
        {"0189", QByteArray("\x00\x02\x10\x12", 4)},
        {"-_/ ", QByteArray("\x48\x4A\x4C\x4E", 4)},
        {"r.Cn", QByteArray("\x37\x18\x2E", 3)},
        {"Pv  ", QByteArray("\x32\x3E\x4E\x4E", 4)},
        {"PV.Pr", QByteArray("\x32\x3F\x32\x36", 4)},
        {"rEA*", QByteArray()},
        {".PV", QByteArray()},
        {"Чтение", QByteArray()},
        {"", QByteArray()},
    };
    for (const auto& [command, symbols] : cases) {
        EXPECT_EQ(ASCIIToSymb(QString::fromUtf8(command)), symbols) << command;
        EXPECT_EQ(CommandAccepted(QString::fromUtf8(command)), !symbols.isEmpty()) << command;
    }
}

// Blocks of equal address length are compared as plain ranges: 16 with 8 addresses ends at 23, so
// 23 meets and 24 does not. With mixed lengths an 8-bit address stands for eight times its number
// on 11 bits: 2 is 16 and does not meet 17, and the pair 2, 3 is 16 and 24.
TEST(AddressBlocks, MeetAsNumbersOrAsElevenBitAddresses) {
    struct Case {
        int startA, lengthA, sizeA, startB, lengthB, sizeB;
        bool meet;
    };
    const Case cases[] = {
        {16, 8, 8, 23, 8, 1, true}, {16, 8, 8, 24, 8, 1, false},   {16, 8, 8, 15, 8, 1, false},
        {16, 8, 8, 10, 8, 8, true}, {2, 8, 1, 16, 11, 1, true},    {2, 8, 1, 17, 11, 1, false},
        {16, 11, 1, 2, 8, 1, true}, {100, 11, 3, 98, 11, 3, true}, {2, 8, 2, 24, 11, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressBlocksMeet(c.startA, c.lengthA, c.sizeA, c.startB, c.lengthB, c.sizeB),
                  c.meet)
            << c.startA << "/" << c.lengthA << "x" << c.sizeA << " vs " << c.startB << "/"
            << c.lengthB << "x" << c.sizeB;
    }
    EXPECT_EQ(AddressBlockSize(QStringLiteral("WF-3"), 3), 1);
    EXPECT_EQ(AddressBlockSize(QStringLiteral("GL-50 v.02"), 1), 1);
    EXPECT_EQ(AddressBlockSize(QStringLiteral("GL66"), 8), 8);
}

// A plant with an RS-485 bus on COM1 (a GL-70 at 16..17) and an LN7 converter on COM2.
class DeviceEntriesTest : public ::testing::Test {
protected:
    // Ports come first because the interfaces are hung on them. Indexes into Objects start at 1
    // and ports are not counted there, so bus, GL-70 and converter get 1, 2 and 3.
    void SetUp() override {
        plant.AddPort(1);
        plant.AddPort(2);
        bus = plant.AddInterface(1, kInterfaceKeyRS485);
        gl70 = plant.AddDevice(bus, "GL-70", 16);
        ln7 = plant.AddInterface(2, kInterfaceKeyLN7);
    }

    // A valid new GL66 on the bus at base address 24.
    DeviceEntries OnBus(const char* type = "GL-66 Универсальный регулятор") const {
        // The fields hold what the dialog's boxes and lists hold, so typed numbers stay text and
        // the settings keep the blanks of the list items. Base 24 is the first multiple of 8 above
        // the GL-70, whose 16..17 spoil the block 16..23 for a type with eight addresses.
        DeviceEntries e;
        e.portIndex = 1;
        e.interfaceIndex = bus;
        e.interfaceKey = QString::fromLatin1(kInterfaceKeyRS485);
        e.makerChosen = true;
        e.typeName = QString::fromUtf8(type);
        e.settings = {QStringLiteral("19200"), QStringLiteral("    N"), QStringLiteral("    8"),
                      QStringLiteral("    1")};
        e.addressLength = 8;
        e.baseAddress = QStringLiteral("24");
        e.command = QStringLiteral("rEAd");
        e.corrector = QStringLiteral("1.0");
        e.minutes = 0;
        e.seconds = 30;
        return e;
    }
    // Index 0 stands for a new device. A real index names the device being edited, whose own
    // addresses then do not count as a collision.
    bool Valid(const DeviceEntries& e, int editIndex = 0) const {
        return ValidateDevice(plant.model, plant.catalogue, e, editIndex).ok;
    }

    Plant plant;
    int bus = 0;
    int gl70 = 0;
    int ln7 = 0;
};

TEST_F(DeviceEntriesTest, ValidationOfTheBusDevice) {
    struct Case {
        const char* what;
        std::function<void(DeviceEntries&)> change;
        bool valid;
    };
    // The GL66 takes eight addresses from a base that is a multiple of 8, which decides the
    // address rows. "24abc" is read as 24, but a blank box is refused. As corrector, "1,5" stops
    // at the comma and counts as 1, inside a range that takes 10 and refuses 0.05 and 12.
    const Case cases[] = {
        {"as entered", [](DeviceEntries&) {}, true},
        {"base 12 is no multiple of 8", [](DeviceEntries& e) { e.baseAddress = "12"; }, false},
        {"base 16 meets the GL-70 at 16..17", [](DeviceEntries& e) { e.baseAddress = "16"; },
         false},
        {"base 8 ends at 15, below the GL-70", [](DeviceEntries& e) { e.baseAddress = "8"; }, true},
        {"letters after the number", [](DeviceEntries& e) { e.baseAddress = "24abc"; }, true},
        {"no address", [](DeviceEntries& e) { e.baseAddress = " "; }, false},
        {"above 255 on 8 bits", [](DeviceEntries& e) { e.baseAddress = "256"; }, false},
        {"2040 on 11 bits",
         [](DeviceEntries& e) {
             // The block 2040..2047 ends on the last 11-bit address.
             e.baseAddress = "2040";
             e.addressLength = 11;
         },
         true},
        {"2048 on 11 bits",
         [](DeviceEntries& e) {
             e.baseAddress = "2048";
             e.addressLength = 11;
         },
         false},
        {"11-bit 128 is 8-bit 16",
         [](DeviceEntries& e) {
             e.baseAddress = "128";
             e.addressLength = 11;
         },
         false},
        {"a huge number", [](DeviceEntries& e) { e.baseAddress = "99999999999999999999"; }, false},
        {"a negative address", [](DeviceEntries& e) { e.baseAddress = "-8"; }, false},
        {"corrector 0.05", [](DeviceEntries& e) { e.corrector = "0.05"; }, false},
        {"corrector 12", [](DeviceEntries& e) { e.corrector = "12"; }, false},
        {"corrector 1,5 reads as 1", [](DeviceEntries& e) { e.corrector = "1,5"; }, true},
        {"corrector 10", [](DeviceEntries& e) { e.corrector = "10"; }, true},
        {"corrector text", [](DeviceEntries& e) { e.corrector = "abc"; }, false},
        {"periodic 0 min 0 s",
         [](DeviceEntries& e) {
             e.minutes = 0;
             e.seconds = 0;
         },
         false},
        {"continuous 0 min 0 s",
         [](DeviceEntries& e) {
             e.minutes = 0;
             e.seconds = 0;
             e.continuous = true;
         },
         true},
        {"periodic without minutes shown", [](DeviceEntries& e) { e.minutes.reset(); }, false},
        {"no stop bits", [](DeviceEntries& e) { e.settings[3].reset(); }, false},
        {"no type", [](DeviceEntries& e) { e.typeName.clear(); }, false},
        {"no maker", [](DeviceEntries& e) { e.makerChosen = false; }, false},
        {"no port", [](DeviceEntries& e) { e.portIndex = 0; }, false},
        {"a command without symbols", [](DeviceEntries& e) { e.command = "rE*d"; }, false},
    };
    for (const Case& c : cases) {
        // Every row starts from a fresh valid set, so its one change alone explains the result.
        DeviceEntries e = OnBus();
        c.change(e);
        EXPECT_EQ(Valid(e), c.valid) << c.what;
    }
}

TEST_F(DeviceEntriesTest, OneAddressTypesAndTheEditedDeviceItself) {
    // A WF-3 takes one address: 18 is free right after the GL-70.
    DeviceEntries wf3 = OnBus("WF-3 Счетчик импульсов");
    // No multiple of 8 is asked of a type with one address. 17, tried next, is the GL-70's second
    // address.
    wf3.baseAddress = QStringLiteral("18");
    EXPECT_TRUE(Valid(wf3));
    wf3.baseAddress = QStringLiteral("17");
    EXPECT_FALSE(Valid(wf3));
    // Editing the GL-70 itself at its own address is no collision.
    DeviceEntries self = OnBus("GL-70 Двухканальный ПИД-регулятор");
    self.baseAddress = QStringLiteral("16");
    EXPECT_FALSE(Valid(self));
    EXPECT_TRUE(Valid(self, gl70));
}

TEST_F(DeviceEntriesTest, ATextLongerThanItsFieldIsSaidAndRefused) {
    DeviceEntries e = OnBus();
    e.corrector = QStringLiteral("1.00000000000000000001");
    const FormValidation tooLong = ValidateDevice(plant.model, plant.catalogue, e, 0);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.note, QStringLiteral("«Коэффициент корректировки»: не более 18 символов."));
    // With its blanks this text is longer than 18 characters, so the limit has to be applied after
    // trimming.
    e.corrector = QStringLiteral("   1.000000000000000   ");
    EXPECT_TRUE(Valid(e)) << "blanks around do not count";
}

// A refused address says why beside OK: the device whose block it meets, the allowed range,
// the multiple of 8.
TEST_F(DeviceEntriesTest, TheAddressThatKeepsOkOffIsSaid) {
    struct Case {
        const char* address;
        int length;
        const char* note;
    };
    // In the row with 128 the note gives the new block in 11-bit numbers, 128–135, and the GL-70
    // in its own 8-bit ones, 16–17. They meet because 16 times 8 is 128.
    const Case cases[] = {
        {"16", 8,
         "Адреса 16–23 пересекаются с адресами прибора GL-70 (16–17) на схеме: выберите "
         "другой базовый адрес."},
        {"128", 11,
         "Адреса 128–135 пересекаются с адресами прибора GL-70 (16–17) на схеме: выберите "
         "другой базовый адрес."},
        {"256", 8, "Базовый адрес: от 0 до 255 при длине адреса 8 бит."},
        {"2048", 11, "Базовый адрес: от 0 до 2047 при длине адреса 11 бит."},
        {"12", 8, "Базовый адрес прибора GL66 должен быть кратен 8."},
        {"24", 8, ""},
    };
    for (const Case& c : cases) {
        DeviceEntries e = OnBus();
        e.baseAddress = QString::fromLatin1(c.address);
        e.addressLength = c.length;
        const FormValidation v = ValidateDevice(plant.model, plant.catalogue, e, 0);
        EXPECT_EQ(v.note, QString::fromUtf8(c.note)) << c.address;
        EXPECT_EQ(v.ok, v.note.isEmpty()) << c.address;
    }
}

TEST_F(DeviceEntriesTest, AnLn7DeviceNeedsAChannelOnly) {
    // Address and command are left as constructed: behind a converter the channel takes their
    // place. The channel list is enabled but without a choice at first, which is what keeps the
    // entries invalid.
    DeviceEntries e;
    e.portIndex = 2;
    e.interfaceIndex = ln7;
    e.interfaceKey = QString::fromLatin1(kInterfaceKeyLN7);
    e.makerChosen = true;
    e.typeName = QStringLiteral("ZN-20 Измеритель");
    e.settings = {QStringLiteral("9600"), QStringLiteral("    E"), QStringLiteral("    8"),
                  QStringLiteral("    2")};
    e.corrector = QStringLiteral("1.0");
    e.minutes = 1;
    e.seconds = 0;
    e.channelListEnabled = true;
    EXPECT_FALSE(Valid(e));
    e.channel = 3;
    EXPECT_TRUE(Valid(e));

    plant.model.LastClickX = 500;
    const ObjectRecord device = BuildDevice({}, plant.model, plant.catalogue, e);
    EXPECT_EQ(device.Typ, QStringLiteral("ZN20"));
    EXPECT_EQ(device.Interf1, QStringLiteral("LN7")) << "the scheme draws the channel by it";
    EXPECT_EQ(device.Num, ln7);
    EXPECT_EQ(device.NumPort, 2);
    EXPECT_EQ(device.Channel, 3);
    EXPECT_EQ(device.AddrLen, 0);
    EXPECT_EQ(device.Settings, QStringLiteral("9600,E,8,2"));
    EXPECT_EQ(device.Interval, 60);
    EXPECT_EQ((std::pair{device.Width, device.Height}),
              (std::pair<std::int16_t, std::int16_t>{161, 115}));
}

TEST_F(DeviceEntriesTest, TheStoredRecord) {
    DeviceEntries e = OnBus();
    e.comment = QStringLiteral("  Котел № 2  ");
    e.corrector = QStringLiteral(" 1,5 ");
    e.continuous = true;
    e.minutes = 2;
    e.seconds = 5;
    e.retries = 7;
    e.switchedOff = true;
    // Editing starts from the stored record. Channel must be cleared when the device has moved to
    // a bus, while a field the dialog does not offer, like Left, passes through.
    ObjectRecord stale;
    stale.Channel = 4; // the device hung on an LN7 converter before
    stale.Left = 77;
    const ObjectRecord device = BuildDevice(stale, plant.model, plant.catalogue, e);
    EXPECT_EQ(device.Typ, QStringLiteral("GL66"));
    EXPECT_EQ(device.Name, QStringLiteral("GL-66 Универсальный регулятор"));
    EXPECT_EQ(device.CatalogueIndex, plant.catalogue.FindByTyp(QStringLiteral("GL66")));
    EXPECT_EQ(device.Settings, QStringLiteral("19200,N,8,1"));
    EXPECT_EQ(device.Addr, 24);
    EXPECT_EQ(device.AddrLen, 8);
    EXPECT_EQ(device.Channel, 0) << "no converter channel on a bus";
    EXPECT_EQ(device.Command, QStringLiteral("rEAd"));
    EXPECT_EQ(device.Comment, QStringLiteral("Котел № 2"));
    EXPECT_EQ(device.Corrector, QStringLiteral("1,5"));
    // 2 minutes 5 seconds are 125 seconds; the minus sign marks continuous polling.
    EXPECT_EQ(device.Interval, -125) << "continuous keeps the period entered";
    EXPECT_EQ(device.Check, 7);
    EXPECT_TRUE(device.IsSwitchedOff);
    EXPECT_TRUE(device.Visible);
    EXPECT_EQ(device.Left, 77) << "the place is the editor's";
    // Zero has no sign, so a continuous device without a period is stored as 0, and
    // PollingPeriodOf reads 0 back as continuous.
    e.minutes = 0;
    e.seconds = 0;
    EXPECT_EQ(BuildDevice({}, plant.model, plant.catalogue, e).Interval, 0);
}

TEST_F(DeviceEntriesTest, PortsAndChannelsOffered) {
    for (int channel = 1; channel <= 8; ++channel) {
        plant.AddDevice(ln7, "ZN20", channel);
    }
    EXPECT_EQ(DeviceDialogPorts(plant.model, DialogMode::Add, 0), (QList<int>{1}))
        << "a full LN7 converter takes no device";
    // Indexes start at 1, so count() is the device added last, the one on channel 8.
    const int eighth = plant.model.Objects.count();
    EXPECT_EQ(DeviceDialogPorts(plant.model, DialogMode::Edit, eighth), (QList<int>{1, 2}));
    // The edited device's own channel counts as free for it; with index 0 no device is left out
    // and nothing is free.
    EXPECT_EQ(FreeChannels(plant.model, ln7, eighth), (QList<int>{8}));
    EXPECT_EQ(FreeChannels(plant.model, ln7, 0), QList<int>{});
}

TEST(DeviceTypes, ByInterfaceAndMakerSorted) {
    const DeviceCatalogue catalogue;
    // The last argument is a position in DeviceMakerItems: 0 is the entry for all suitable types,
    // 1 is Talisk.
    const QStringList ln7 = DeviceTypeNames(catalogue, QStringLiteral("LN7"), 0);
    EXPECT_EQ(ln7.size(), 9);
    EXPECT_EQ(ln7.first(), QStringLiteral("GL-41 Многоканальный регулятор"));
    EXPECT_EQ(DeviceTypeNames(catalogue, QStringLiteral("LN7"), 1), ln7) << "maker Talisk";
    EXPECT_EQ(DeviceTypeNames(catalogue, QStringLiteral("RS485"), 0).size(), 48 - 9);
    EXPECT_TRUE(DeviceTypeNames(catalogue, QString(), 0).isEmpty());
    EXPECT_EQ(
        DeviceMakerItems(catalogue),
        (QStringList{QStringLiteral("Все типы пригодных приборов"), QStringLiteral("Talisk")}));
}

TEST(PollingPeriod, AsTheListsShowIt) {
    const PollingPeriod thirty = PollingPeriodOf(30);
    EXPECT_EQ(thirty.minutes, 0);
    EXPECT_EQ(thirty.seconds, 30);
    EXPECT_FALSE(thirty.continuous);
    const PollingPeriod continuous = PollingPeriodOf(-125);
    EXPECT_TRUE(continuous.continuous);
    EXPECT_EQ(continuous.minutes, 2);
    EXPECT_EQ(continuous.seconds, 5);
    // The minutes list ends at 60, so 3660 is shown as 60 minutes and 60 seconds rather than 61
    // and 0. One second more leaves the minutes without a value, and ValidateDevice refuses a
    // periodic device without minutes.
    const PollingPeriod longest = PollingPeriodOf(3660);
    EXPECT_EQ(longest.minutes, 60);
    EXPECT_EQ(longest.seconds, 60);
    const PollingPeriod beyond = PollingPeriodOf(3661);
    EXPECT_FALSE(beyond.minutes.has_value()) << "the lists cannot show it";
    EXPECT_TRUE(PollingPeriodOf(0).continuous);
}

} // namespace
} // namespace ksv::editor
