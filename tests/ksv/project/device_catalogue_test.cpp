/*
 * Compares the built-in tables of devices, interface types and picture sizes with expected values
 * written out by hand. The device rows below are turned into full records and matched slot by
 * slot, while the other tests cover gaps, filtering by interface and exact lookups. In both tables
 * index 0 holds an empty record, which lets the lookups return 0 for "not found". A change to the
 * catalogue therefore needs the same change in the rows and in the counts here.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace ksv {
namespace {

// One expected catalogue row in plain types. The texts are UTF-8 and are converted when the row is
// compared; the fields that are the same for every device are left out and filled in by the test.
struct Entry {
    int slot;
    const char* typ;
    const char* model;
    const char* description;
    const char* interf;
    int channels;
    const char* settings;
    int picture;
    int width;
    int height;
    const char* command;
    int offsetX;
    int offsetY;
};

// Expected Settings texts shared by several rows. Commas separate the fields and "..." joins the
// ends of a range. They are compared as plain text, so spacing and order matter. Slots 16 and 17
// have narrower ranges and spell theirs out.
const char* const kLn7 = "9600,E,8,2";
const char* const kAny = "2400...115200,N...O,7...8,1...2";
const char* const kNoParity = "2400...115200,N,7...8,1...2";

// The catalogue as the product documentation lists it.
const Entry kEntries[] = {
    {3, "ZN20A", "ZN-20.A", "Измеритель", "LN7", 8, kLn7, 20, 161, 115, "", 0, 0},
    {4, "ZN20B", "ZN-20.B", "Измеритель", "LN7", 8, kLn7, 20, 161, 115, "", 0, 0},
    {5, "ZN20C", "ZN-20.C", "Измеритель", "LN7", 8, kLn7, 20, 161, 115, "", 0, 0},
    {6, "GL44", "GL-44", "Многоканальный регулятор", "LN7", 8, kLn7, 19, 161, 115, "", 0, 0},
    {7, "ZN20", "ZN-20", "Измеритель", "LN7", 8, kLn7, 20, 161, 115, "", 0, 0},
    {8, "GL43", "GL-43", "Многоканальный регулятор", "LN7", 4, kLn7, 21, 81, 115, "", 0, 0},
    {9, "GL41", "GL-41", "Многоканальный регулятор", "LN7", 4, kLn7, 22, 116, 115, "", 35, 0},
    {10, "GL42", "GL-42", "Многоканальный регулятор", "LN7", 3, kLn7, 23, 116, 89, "", 35, 0},
    {11, "HD-70", "HD-70", "Задатчик-регулятор", "LN7", 4, kLn7, 25, 116, 115, "", 35, 0},
    {12, "GL66", "GL-66", "Универсальный регулятор", "RS485", 8, kAny, 24, 161, 115, "rEAd", 0, 0},
    {13, "WF-3", "WF-3", "Счетчик импульсов", "RS485", 3, kAny, 27, 187, 92, "Dcnt", 0, 0},
    {14, "JE-5", "JE-5", "Прибор контроля задвижки", "RS485", 3, kAny, 26, 115, 92, "Dprc", 0, 0},
    {15, "XQ-6", "XQ-6", "Модуль ввода аналоговый", "RS485", 8, kAny, 28, 161, 115, "rEAd", 0, 0},
    {16, "GL50", "GL-50 v.01", "ПИД-регулятор", "RS485", 1, "2400...115200,N,8,1", 29, 74, 39,
     "Pv  ", 0, 0},
    {17, "GL-50 v.02", "GL-50", "ПИД-регулятор", "RS485", 1, "2400...115200,N,7...8,1", 29, 74, 39,
     "Pv  ", 0, 0},
    {18, "GL-67", "GL-67", "Универсальный регулятор", "RS485", 8, kNoParity, 33, 161, 115, "rEAd",
     0, 0},
    {19, "GL-70", "GL-70", "Двухканальный ПИД-регулятор", "RS485", 2, kNoParity, 34, 81, 63, "rEAd",
     0, 0},
    {20, "GL-80", "GL-80", "Двухканальный измеритель", "RS485", 2, kNoParity, 30, 81, 63, "PV  ", 0,
     0},
    {21, "GL-81", "GL-81", "Одноканальный регулятор", "RS485", 1, kNoParity, 31, 74, 39, "PV  ", 0,
     0},
    {22, "GL-82", "GL-82", "Двухканальный регулятор", "RS485", 2, kNoParity, 32, 81, 63, "LuPV", 0,
     0},
    {26, "LN7B - GL44", "GL-44", "(LN7B) Многоканальный регулятор", "RS485", 8, kAny, 19, 161, 115,
     "PV  ", 0, 0},
    {27, "LN7B - ZN20", "ZN-20", "(LN7B) Измеритель", "RS485", 8, kAny, 20, 161, 115, "PV  ", 0, 0},
    {28, "LN7B - GL43", "GL-43", "(LN7B) Многоканальный регулятор", "RS485", 4, kAny, 21, 81, 115,
     "PV  ", 0, 0},
    {29, "LN7B - GL41", "GL-41", "(LN7B) Многоканальный регулятор", "RS485", 4, kNoParity, 22, 116,
     115, "PV  ", 35, 0},
    {30, "LN7B - GL42", "GL-42", "(LN7B) Многоканальный регулятор", "RS485", 3, kNoParity, 23, 116,
     89, "PV  ", 35, 0},
    {31, "LN7B - HD-70", "HD-70", "(LN7B) Задатчик-регулятор", "RS485", 4, kNoParity, 25, 116, 115,
     "PV.Pr", 35, 0},
    {32, "GL-83", "GL-83", "Одноканальный регулятор", "RS485", 1, kNoParity, 35, 74, 39, "PV", 0,
     0},
    {33, "GL-85", "GL-85", "Двухканальный ПИД-регулятор", "RS485", 2, kNoParity, 36, 81, 63, "rEAd",
     0, 0},
    {34, "GL-84", "GL-84", "Двухканальный ПИД-регулятор", "RS485", 2, kNoParity, 37, 81, 63, "PV",
     0, 0},
    {35, "NK-1", "NK-1", "Дискретный модуль ввода", "RS485", 12, kNoParity, 38, 117, 63, "r.Cn", 0,
     0},
    {36, "GL-61", "GL-61", "Контроллер приточной вентиляции", "RS485", 6, kNoParity, 40, 100, 167,
     "rEAd", 19, 0},
    {37, "JE-5A", "JE-5A", "Прибор контроля задвижки токовый", "RS485", 3, kAny, 26, 115, 92,
     "Dprc", 35, 0},
    {38, "JE-5B", "JE-5B", "Прибор контроля задвижки импульсный", "RS485", 6, kNoParity, 42, 115,
     92, "Dprc", 35, 0},
    {39, "WF-9", "WF-9", "Счетчик импульсов", "RS485", 3, kNoParity, 41, 187, 92, "Dcnt", 0, 0},
    {40, "GL65", "GL-65", "Универсальный регулятор", "RS485", 6, kAny, 43, 161, 89, "rEAd", 0, 0},
    {41, "FL41", "FL-41", "Модуль ввода", "RS485", 8, kAny, 44, 161, 115, "rEAd", 0, 0},
    {42, "FL42", "FL-42", "Модуль ввода", "RS485", 2, kAny, 45, 82, 63, "rEAd", 0, 0},
    {43, "FL43", "FL-43", "Модуль ввода", "RS485", 2, kAny, 46, 82, 63, "rEAd", 0, 0},
    {44, "FL44", "FL-44", "Модуль ввода", "RS485", 8, kAny, 47, 161, 115, "rEAd", 0, 0},
    {45, "FL45", "FL-45", "Модуль ввода", "RS485", 3, kAny, 48, 116, 89, "Rd.fV", 35, 0},
    {46, "FL46", "FL-46", "Модуль ввода", "RS485", 12, kAny, 49, 232, 190, "Rd.fV", 35, 12},
    {47, "QJ31", "QJ-31", "Однофазный вольтметр", "RS485", 2, kAny, 50, 82, 63, "in.u1", 0, 0},
    {48, "QJ32", "QJ-32", "Однофазный амперметр", "RS485", 2, kAny, 51, 82, 63, "in.i1", 0, 0},
    {49, "QJ33", "QJ-33", "Однофазный мультиметр", "RS485", 7, kAny, 52, 166, 117, "in.u1", 0, 0},
    {50, "BD2", "BD-2", "Контроллер-монитор сети", "RS485", 10, kAny, 53, 166, 140, "in.u1", 0, 0},
    {51, "GL62", "GL-62", "Контроллер вентиляции и конд.", "RS485", 8, kNoParity, 54, 100, 220,
     "rEAd", 19, 0},
    {52, "GL63", "GL-63", "Контроллер вентиляции и конд.", "RS485", 6, kNoParity, 55, 100, 167,
     "rEAd", 19, 0},
    {53, "QJ39", "QJ-39", "Модуль ввода параметров электрической сети", "RS485", 29, kAny, 56, 500,
     167, "in.u1", 0, 0},
};

TEST(DeviceCatalogue, HoldsTheFortyEightEntriesExactly) {
    const DeviceCatalogue catalogue;
    // Slots run from 0 to 53, which makes 54, and six of them are empty, leaving 48 devices. The
    // first check is an ASSERT because the loop reads slots up to 53.
    ASSERT_EQ(catalogue.lastSlot(), 53);
    // The loop checks only the rows it is given, so this count is what notices a row missing from
    // the table above.
    ASSERT_EQ(std::size(kEntries), 48U);
    for (const Entry& e : kEntries) {
        // Names the slot in a failure message, since one loop serves all the rows.
        SCOPED_TRACE(e.slot);
        ObjectRecord want;
        want.Typ = QString::fromUtf8(e.typ);
        want.Interf1 = QString::fromUtf8(e.interf);
        want.MaxChannel = static_cast<std::int16_t>(e.channels);
        want.Command = QString::fromUtf8(e.command);
        want.Settings = QString::fromUtf8(e.settings);
        // Name and Text are built from the same two parts in opposite order. Slot 3 gives the name
        // "ZN-20.A Измеритель", and its text is "Измеритель", a carriage return and "ZN-20.A".
        want.Name =
            QString::fromUtf8(e.model) + QLatin1Char(' ') + QString::fromUtf8(e.description);
        want.Text = QString::fromUtf8(e.description) + QChar(13) + QString::fromUtf8(e.model);
        want.PictureIndex = static_cast<std::int16_t>(e.picture);
        want.Width = static_cast<std::int16_t>(e.width);
        want.Height = static_cast<std::int16_t>(e.height);
        // These two values are the same for all 48 devices.
        want.Corrector = QStringLiteral("1.0");
        want.Firm = QStringLiteral("Talisk");
        want.DisplayOffsetX = static_cast<std::int16_t>(e.offsetX);
        want.DisplayOffsetY = static_cast<std::int16_t>(e.offsetY);
        // The whole record is compared, so a field that is not set above must still have its
        // default value in the catalogue.
        EXPECT_EQ(catalogue[e.slot], want);
        // Finding each slot by its own Typ also shows that no two rows share one. Slots 6 and 26
        // have the same model, GL-44, but differ in Typ: "GL44" and "LN7B - GL44".
        EXPECT_EQ(catalogue.FindByTyp(want.Typ), e.slot);
    }
}

TEST(DeviceCatalogue, EmptySlotsStayEmptyAndAreNeverOffered) {
    const DeviceCatalogue catalogue;
    // The gaps stay as empty records instead of being closed up, so the devices after them keep
    // their slot numbers.
    for (int slot : {0, 1, 2, 23, 24, 25}) {
        EXPECT_EQ(catalogue[slot], ObjectRecord{}) << slot;
    }
    const std::vector<int> ln7 = catalogue.EntriesForInterface(QStringLiteral("LN7"));
    const std::vector<int> rs485 = catalogue.EntriesForInterface(QStringLiteral("RS485"));
    // The slots come in ascending order, and this comparison depends on it.
    EXPECT_EQ(ln7, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(rs485.size(), 39U);
    // The set merges both lists. With 9 and 39 entries, a size of 48 means that no device is
    // offered for both interfaces.
    std::set<int> offered(ln7.begin(), ln7.end());
    offered.insert(rs485.begin(), rs485.end());
    for (int slot : {0, 1, 2, 23, 24, 25}) {
        EXPECT_FALSE(offered.contains(slot)) << slot;
    }
    EXPECT_EQ(offered.size(), 48U);
    // A null key must not match the empty slots, whose interface is not set either.
    EXPECT_TRUE(catalogue.EntriesForInterface(QString()).empty());
    // The 48 devices share one maker, which is listed once.
    EXPECT_EQ(catalogue.Makers(), QStringList{QStringLiteral("Talisk")});
}

TEST(DeviceCatalogue, LookupIsExactAndCaseSensitive) {
    const DeviceCatalogue catalogue;
    // Slots 16 and 17 are easy to confuse. Slot 16 has Typ "GL50" and model "GL-50 v.01"; slot 17
    // has Typ "GL-50 v.02" and model "GL-50".
    EXPECT_EQ(catalogue.FindByTyp(QStringLiteral("GL50")), 16);
    EXPECT_EQ(catalogue.FindByTyp(QStringLiteral("GL-50 v.02")), 17);
    EXPECT_EQ(catalogue[17].Name, QStringLiteral("GL-50 ПИД-регулятор"));
    EXPECT_EQ(catalogue[16].Name, QStringLiteral("GL-50 v.01 ПИД-регулятор"));
    EXPECT_EQ(catalogue.FindByTyp(QStringLiteral("gl50")), 0);
    // "GL-50" is only the model of slot 17. Lookup goes by Typ alone, so neither a model nor,
    // further down, an interface key is found.
    EXPECT_EQ(catalogue.FindByTyp(QStringLiteral("GL-50")), 0);
    EXPECT_EQ(catalogue.FindByTyp(QString()), 0);
    EXPECT_EQ(catalogue.FindByTyp(QStringLiteral("LN7")), 0);
    // Commands are kept exactly, trailing blanks included.
    EXPECT_EQ(catalogue[16].Command, QStringLiteral("Pv  "));
    // "Pv  " and "PV  " differ only in case, so commands may be neither trimmed nor folded to one
    // case.
    EXPECT_EQ(catalogue[20].Command, QStringLiteral("PV  "));
}

TEST(InterfaceTypeTable, RowsCaptionsAndLookups) {
    const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
    const InterfaceTypeTable table(measurer);
    // Two rows are counted although the indices go up to 2, because the empty row 0 is not
    // included.
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table[0], InterfaceTypeRecord{});
    // The last two values are the measured size of the caption. Its longest line, "Адаптер", has 7
    // letters of width 7, which gives 49; two lines of height 13 give 26.
    const InterfaceTypeRecord ln7{QStringLiteral("LN7"),
                                  QStringLiteral("Talisk"),
                                  QStringLiteral("Адаптер интерфейса LN7"),
                                  QStringLiteral("Адаптер\rLN7"),
                                  7 * 7,
                                  2 * 13};
    const InterfaceTypeRecord rs485{QStringLiteral("RS485"),
                                    QStringLiteral("Talisk"),
                                    QStringLiteral("Адаптер интерфейса RS-485"),
                                    QStringLiteral("Адаптер\rLN8"),
                                    7 * 7,
                                    2 * 13};
    EXPECT_EQ(table[1], ln7);
    EXPECT_EQ(table[2], rs485);
    EXPECT_EQ(table.FindByKey(QStringLiteral("RS485")), 2);
    // Keys are case-sensitive here too, and 0 means not found.
    EXPECT_EQ(table.FindByKey(QStringLiteral("rs485")), 0);
    EXPECT_EQ(table.FindByName(QStringLiteral("Адаптер интерфейса LN7")), 1);
    // A key is not accepted in place of the full name; the two lookups search different fields.
    EXPECT_EQ(table.FindByName(QStringLiteral("LN7")), 0);
    EXPECT_EQ(table.Makers(), QStringList{QStringLiteral("Talisk")});
}

TEST(DevicePictureSize, KnownAndUnknownPictures) {
    // These sizes agree with the Width and Height of the devices that use the pictures, such as
    // slot 3 for picture 20 and slot 53 for picture 56.
    EXPECT_EQ(DevicePictureSize(20), (TextExtent{161, 115}));
    EXPECT_EQ(DevicePictureSize(56), (TextExtent{500, 167}));
    // Picture 39 is a gap between numbers in use and 18 lies just below the lowest, 19. Both give
    // an empty size instead of a neighbour's.
    EXPECT_EQ(DevicePictureSize(39), (TextExtent{}));
    EXPECT_EQ(DevicePictureSize(18), (TextExtent{}));
}

} // namespace
} // namespace ksv
