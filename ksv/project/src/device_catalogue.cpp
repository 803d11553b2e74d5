/*
 * Builds the built-in tables of devices and interface adapters and looks entries up in them.
 * DeclareDevices lays the device table out slot by slot through DeclareDevice, which derives the
 * texts and the picture size from its arguments; StartInterfaces builds the adapter rows and needs
 * a TextMeasurer because the captions are measured at once. The two tables meet in the interface
 * key: a device's Interf1 holds the same string as the Key of its adapter row. Lookups scan from
 * slot 1, which leaves 0 free to mean "not found". Project files store Typ rather than the slot,
 * so reading a project finds the entry again through FindByTyp.
 */
#include "project/device_catalogue.h"

#include <array>

namespace ksv {

namespace {

// Keyed by PictureIndex rather than by position, because the numbers start at 19 and skip 39.
struct PictureSizeEntry {
    int PictureIndex;
    std::int16_t Width;
    std::int16_t Height;
};

// Device pictures drawn by the renderer at these sizes (scheme pixels).
constexpr std::array<PictureSizeEntry, 37> kPictureSizes{{
    {19, 161, 115}, {20, 161, 115}, {21, 81, 115},  {22, 116, 115}, {23, 116, 89},  {24, 161, 115},
    {25, 116, 115}, {26, 115, 92},  {27, 187, 92},  {28, 161, 115}, {29, 74, 39},   {30, 81, 63},
    {31, 74, 39},   {32, 81, 63},   {33, 161, 115}, {34, 81, 63},   {35, 74, 39},   {36, 81, 63},
    {37, 81, 63},   {38, 117, 63},  {40, 100, 167}, {41, 187, 92},  {42, 115, 92},  {43, 161, 89},
    {44, 161, 115}, {45, 82, 63},   {46, 82, 63},   {47, 161, 115}, {48, 116, 89},  {49, 232, 190},
    {50, 82, 63},   {51, 82, 63},   {52, 166, 117}, {53, 166, 140}, {54, 100, 220}, {55, 100, 167},
    {56, 500, 167},
}};

// Separates the lines of captions and device texts; MeasureText counts it as a line break.
const QString kCarriageReturn = QStringLiteral("\r");

} // namespace

// Walks the table until the index matches: 20 gives 161 x 115. An index without an entry, such as
// 39, gives the default extent 0 x 0, so a device declared with it would get no width or height.
TextExtent DevicePictureSize(int pictureIndex) {
    for (const PictureSizeEntry& entry : kPictureSizes) {
        if (entry.PictureIndex == pictureIndex) {
            return {entry.Width, entry.Height};
        }
    }
    return {};
}

// The device table is complete once the object exists; no separate start call is needed, unlike
// InterfaceTypeTable, which has to wait for a measurer.
DeviceCatalogue::DeviceCatalogue() {
    DeclareDevices();
}

// Builds a fresh record and puts it into the slot, replacing whatever was there. Fields not set
// here, among them the display offsets and Interf2 to Interf5, return to their defaults.
void DeviceCatalogue::DeclareDevice(std::int16_t index, const QString& typ, const QString& model,
                                    const QString& description, const QString& interfaceType,
                                    std::int16_t channels, const QString& settings,
                                    std::int16_t pictureIndex, const QString& command) {
    // The table must have been sized before: a slot beyond count() is dropped without a message,
    // so a device declared above kCatalogueLastSlot would just be absent.
    if (index < 0 || index > entries_.count()) {
        return;
    }
    ObjectRecord entry;
    entry.Typ = typ;
    entry.Interf1 = interfaceType;
    entry.MaxChannel = channels;
    entry.Command = command;
    entry.Settings = settings;
    // The same two parts in opposite order: slot 3 gets the Name "ZN-20.A Измеритель" on one line
    // and a Text with "Измеритель" above "ZN-20.A".
    entry.Name = model + QLatin1Char(' ') + description;
    entry.Text = description + kCarriageReturn + model;
    entry.PictureIndex = pictureIndex;
    // Width and Height come from the picture, so slot 3 with picture 20 becomes 161 x 115. A new
    // picture needs its row in kPictureSizes as well.
    const TextExtent size = DevicePictureSize(pictureIndex);
    entry.Width = size.Width;
    entry.Height = size.Height;
    entry.Corrector = QStringLiteral("1.0");
    entry.Firm = QString::fromLatin1(kCatalogueFirm);
    entries_[index] = entry;
}

// Slot numbers are fixed by hand and have gaps (1, 2 and 23 to 25 are not declared). Typ is the
// lasting key: saved projects are matched by it, so changing a Typ string cuts existing files off
// from their entry, while a changed description reaches them at the next read.
void DeviceCatalogue::DeclareDevices() {
    entries_.clear();
    // Makes slots 1..kCatalogueLastSlot exist before the first declaration; without it count()
    // would be 0 and DeclareDevice would refuse every slot from 1 up.
    entries_.resize(kCatalogueLastSlot);

    const QString ln7 = QString::fromLatin1(kInterfaceKeyLN7);
    const QString rs485 = QString::fromLatin1(kInterfaceKeyRS485);
    const QString ln7Settings = QStringLiteral("9600,E,8,2");
    const QString anyParity = QStringLiteral("2400...115200,N...O,7...8,1...2");
    const QString noParity = QStringLiteral("2400...115200,N,7...8,1...2");
    const QString meter = QStringLiteral("Измеритель");
    const QString multiChannel = QStringLiteral("Многоканальный регулятор");
    const QString inputModule = QStringLiteral("Модуль ввода");
    const QString ventilation = QStringLiteral("Контроллер вентиляции и конд.");

    // Must follow the DeclareDevice call for the same slot, since that call overwrites the whole
    // record and would set the offsets back to their defaults.
    auto setOffset = [this](int slot, std::int16_t x, std::int16_t y) {
        entries_[slot].DisplayOffsetX = x;
        entries_[slot].DisplayOffsetY = y;
    };

    DeclareDevice(3, "ZN20A", "ZN-20.A", meter, ln7, 8, ln7Settings, 20, "");
    DeclareDevice(4, "ZN20B", "ZN-20.B", meter, ln7, 8, ln7Settings, 20, "");
    DeclareDevice(5, "ZN20C", "ZN-20.C", meter, ln7, 8, ln7Settings, 20, "");
    DeclareDevice(6, "GL44", "GL-44", multiChannel, ln7, 8, ln7Settings, 19, "");
    DeclareDevice(7, "ZN20", "ZN-20", meter, ln7, 8, ln7Settings, 20, "");
    DeclareDevice(8, "GL43", "GL-43", multiChannel, ln7, 4, ln7Settings, 21, "");
    DeclareDevice(9, "GL41", "GL-41", multiChannel, ln7, 4, ln7Settings, 22, "");
    setOffset(9, 35, 0);
    DeclareDevice(10, "GL42", "GL-42", multiChannel, ln7, 3, ln7Settings, 23, "");
    setOffset(10, 35, 0);
    DeclareDevice(11, "HD-70", "HD-70", QStringLiteral("Задатчик-регулятор"), ln7, 4, ln7Settings,
                  25, "");
    setOffset(11, 35, 0);
    DeclareDevice(12, "GL66", "GL-66", QStringLiteral("Универсальный регулятор"), rs485, 8,
                  anyParity, 24, "rEAd");
    DeclareDevice(13, "WF-3", "WF-3", QStringLiteral("Счетчик импульсов"), rs485, 3, anyParity, 27,
                  "Dcnt");
    DeclareDevice(14, "JE-5", "JE-5", QStringLiteral("Прибор контроля задвижки"), rs485, 3,
                  anyParity, 26, "Dprc");
    DeclareDevice(15, "XQ-6", "XQ-6", QStringLiteral("Модуль ввода аналоговый"), rs485, 8,
                  anyParity, 28, "rEAd");
    // Commands are stored exactly as written, trailing blanks included: "PV  " in slot 20 and "PV"
    // in slot 32 are different strings.
    DeclareDevice(16, "GL50", "GL-50 v.01", QStringLiteral("ПИД-регулятор"), rs485, 1,
                  QStringLiteral("2400...115200,N,8,1"), 29, "Pv  ");
    DeclareDevice(17, "GL-50 v.02", "GL-50", QStringLiteral("ПИД-регулятор"), rs485, 1,
                  QStringLiteral("2400...115200,N,7...8,1"), 29, "Pv  ");
    DeclareDevice(18, "GL-67", "GL-67", QStringLiteral("Универсальный регулятор"), rs485, 8,
                  noParity, 33, "rEAd");
    DeclareDevice(19, "GL-70", "GL-70", QStringLiteral("Двухканальный ПИД-регулятор"), rs485, 2,
                  noParity, 34, "rEAd");
    DeclareDevice(20, "GL-80", "GL-80", QStringLiteral("Двухканальный измеритель"), rs485, 2,
                  noParity, 30, "PV  ");
    DeclareDevice(21, "GL-81", "GL-81", QStringLiteral("Одноканальный регулятор"), rs485, 1,
                  noParity, 31, "PV  ");
    DeclareDevice(22, "GL-82", "GL-82", QStringLiteral("Двухканальный регулятор"), rs485, 2,
                  noParity, 32, "LuPV");
    // Slots 26 to 31 repeat models declared above for the other interface key. The "LN7B - "
    // prefix keeps their Typ distinct, so "GL44" finds slot 6 and "LN7B - GL44" finds slot 26,
    // though both use picture 19.
    DeclareDevice(26, "LN7B - GL44", "GL-44", QStringLiteral("(LN7B) Многоканальный регулятор"),
                  rs485, 8, anyParity, 19, "PV  ");
    DeclareDevice(27, "LN7B - ZN20", "ZN-20", QStringLiteral("(LN7B) Измеритель"), rs485, 8,
                  anyParity, 20, "PV  ");
    DeclareDevice(28, "LN7B - GL43", "GL-43", QStringLiteral("(LN7B) Многоканальный регулятор"),
                  rs485, 4, anyParity, 21, "PV  ");
    DeclareDevice(29, "LN7B - GL41", "GL-41", QStringLiteral("(LN7B) Многоканальный регулятор"),
                  rs485, 4, noParity, 22, "PV  ");
    setOffset(29, 35, 0);
    DeclareDevice(30, "LN7B - GL42", "GL-42", QStringLiteral("(LN7B) Многоканальный регулятор"),
                  rs485, 3, noParity, 23, "PV  ");
    setOffset(30, 35, 0);
    DeclareDevice(31, "LN7B - HD-70", "HD-70", QStringLiteral("(LN7B) Задатчик-регулятор"), rs485,
                  4, noParity, 25, "PV.Pr");
    setOffset(31, 35, 0);
    DeclareDevice(32, "GL-83", "GL-83", QStringLiteral("Одноканальный регулятор"), rs485, 1,
                  noParity, 35, "PV");
    DeclareDevice(33, "GL-85", "GL-85", QStringLiteral("Двухканальный ПИД-регулятор"), rs485, 2,
                  noParity, 36, "rEAd");
    DeclareDevice(34, "GL-84", "GL-84", QStringLiteral("Двухканальный ПИД-регулятор"), rs485, 2,
                  noParity, 37, "PV");
    DeclareDevice(35, "NK-1", "NK-1", QStringLiteral("Дискретный модуль ввода"), rs485, 12,
                  noParity, 38, "r.Cn");
    DeclareDevice(36, "GL-61", "GL-61", QStringLiteral("Контроллер приточной вентиляции"), rs485, 6,
                  noParity, 40, "rEAd");
    setOffset(36, 19, 0);
    DeclareDevice(37, "JE-5A", "JE-5A", QStringLiteral("Прибор контроля задвижки токовый"), rs485,
                  3, anyParity, 26, "Dprc");
    setOffset(37, 35, 0);
    DeclareDevice(38, "JE-5B", "JE-5B", QStringLiteral("Прибор контроля задвижки импульсный"),
                  rs485, 6, noParity, 42, "Dprc");
    setOffset(38, 35, 0);
    DeclareDevice(39, "WF-9", "WF-9", QStringLiteral("Счетчик импульсов"), rs485, 3, noParity, 41,
                  "Dcnt");
    DeclareDevice(40, "GL65", "GL-65", QStringLiteral("Универсальный регулятор"), rs485, 6,
                  anyParity, 43, "rEAd");
    DeclareDevice(41, "FL41", "FL-41", inputModule, rs485, 8, anyParity, 44, "rEAd");
    DeclareDevice(42, "FL42", "FL-42", inputModule, rs485, 2, anyParity, 45, "rEAd");
    DeclareDevice(43, "FL43", "FL-43", inputModule, rs485, 2, anyParity, 46, "rEAd");
    DeclareDevice(44, "FL44", "FL-44", inputModule, rs485, 8, anyParity, 47, "rEAd");
    DeclareDevice(45, "FL45", "FL-45", inputModule, rs485, 3, anyParity, 48, "Rd.fV");
    setOffset(45, 35, 0);
    DeclareDevice(46, "FL46", "FL-46", inputModule, rs485, 12, anyParity, 49, "Rd.fV");
    setOffset(46, 35, 12);
    DeclareDevice(47, "QJ31", "QJ-31", QStringLiteral("Однофазный вольтметр"), rs485, 2, anyParity,
                  50, "in.u1");
    DeclareDevice(48, "QJ32", "QJ-32", QStringLiteral("Однофазный амперметр"), rs485, 2, anyParity,
                  51, "in.i1");
    DeclareDevice(49, "QJ33", "QJ-33", QStringLiteral("Однофазный мультиметр"), rs485, 7, anyParity,
                  52, "in.u1");
    DeclareDevice(50, "BD2", "BD-2", QStringLiteral("Контроллер-монитор сети"), rs485, 10,
                  anyParity, 53, "in.u1");
    DeclareDevice(51, "GL62", "GL-62", ventilation, rs485, 8, noParity, 54, "rEAd");
    setOffset(51, 19, 0);
    DeclareDevice(52, "GL63", "GL-63", ventilation, rs485, 6, noParity, 55, "rEAd");
    setOffset(52, 19, 0);
    DeclareDevice(53, "QJ39", "QJ-39", QStringLiteral("Модуль ввода параметров электрической сети"),
                  rs485, 29, anyParity, 56, "in.u1");
}

// The comparison is exact, including case and blanks. With equal keys the lowest slot wins; 0
// means no such device.
int DeviceCatalogue::FindByTyp(const QString& key) const {
    for (int slot = 1; slot <= entries_.count(); ++slot) {
        // Undeclared slots have an empty Typ. Without the first test an empty key would match slot
        // 1 instead of giving 0.
        if (!entries_[slot].Typ.isEmpty() && entries_[slot].Typ == key) {
            return slot;
        }
    }
    return 0;
}

// Slots come out in ascending order, and a slot is listed once even if several of its five
// interface fields hold the key.
std::vector<int> DeviceCatalogue::EntriesForInterface(const QString& interfaceKey) const {
    std::vector<int> slots;
    // DeclareDevice fills Interf1 and leaves the other four empty, so an empty key would otherwise
    // match every device.
    if (interfaceKey.isEmpty()) {
        return slots;
    }
    for (int slot = 1; slot <= entries_.count(); ++slot) {
        const ObjectRecord& e = entries_[slot];
        if (e.Interf1 == interfaceKey || e.Interf2 == interfaceKey || e.Interf3 == interfaceKey ||
            e.Interf4 == interfaceKey || e.Interf5 == interfaceKey) {
            slots.push_back(slot);
        }
    }
    return slots;
}

// Distinct names in the order they first appear; undeclared slots have no Firm and are passed
// over. DeclareDevice gives its devices one and the same firm, so the list built here yields at
// most one name.
QStringList DeviceCatalogue::Makers() const {
    QStringList makers;
    for (int slot = 1; slot <= entries_.count(); ++slot) {
        const QString& firm = entries_[slot].Firm;
        if (!firm.isEmpty() && !makers.contains(firm)) {
            makers.append(firm);
        }
    }
    return makers;
}

// Rebuilds the rows from nothing, so it can be called again, for instance with another measurer
// when the font changes. Until the first call the lookups below have no rows to find.
void InterfaceTypeTable::StartInterfaces(const TextMeasurer& measurer) {
    rows_.clear();
    auto addRow = [&](const char* key, const QString& name, const QString& secondLine) {
        InterfaceTypeRecord row;
        row.Key = QString::fromLatin1(key);
        row.Firm = QString::fromLatin1(kCatalogueFirm);
        row.Name = name;
        row.Caption = QStringLiteral("Адаптер") + kCarriageReturn + secondLine;
        // The size is measured once and kept in the row. With fixed metrics of 8 per character and
        // 16 per line, "Адаптер" over "LN7" gives 56 x 32: seven characters in the wider line, two
        // lines high.
        const TextExtent extent = MeasureText(measurer, row.Caption);
        row.CaptionWidth = extent.Width;
        row.CaptionHeight = extent.Height;
        rows_.append(row);
    };
    // The order of the calls fixes the slots: LN7 is row 1, RS-485 is row 2.
    addRow(kInterfaceKeyLN7, QStringLiteral("Адаптер интерфейса LN7"), QStringLiteral("LN7"));
    addRow(kInterfaceKeyRS485, QStringLiteral("Адаптер интерфейса RS-485"), QStringLiteral("LN8"));
}

// Returns the row or 0. The project reader passes an object's Typ here, because an interface
// object carries the interface key as its Typ.
int InterfaceTypeTable::FindByKey(const QString& key) const {
    for (int slot = 1; slot <= rows_.count(); ++slot) {
        if (rows_[slot].Key == key) {
            return slot;
        }
    }
    return 0;
}

// Matches the full display name, such as "Адаптер интерфейса LN7", exactly; 0 when there is none.
// The shorter caption is not searched.
int InterfaceTypeTable::FindByName(const QString& name) const {
    for (int slot = 1; slot <= rows_.count(); ++slot) {
        if (rows_[slot].Name == name) {
            return slot;
        }
    }
    return 0;
}

// Collects firms as DeviceCatalogue::Makers does, without duplicates and in row order; both rows
// carry the catalogue firm.
QStringList InterfaceTypeTable::Makers() const {
    QStringList makers;
    for (int slot = 1; slot <= rows_.count(); ++slot) {
        const QString& firm = rows_[slot].Firm;
        if (!firm.isEmpty() && !makers.contains(firm)) {
            makers.append(firm);
        }
    }
    return makers;
}

} // namespace ksv
